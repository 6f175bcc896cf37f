; Morvelt configuration of the example station.
;
; One key and its value per line.  ";" starts a comment (also inside a
; line); lines that begin with ";" or "/" are comments.  Keys ignore letter
; case.  A "#Define NAME value" line replaces NAME in every line below it.
; Missing keys take their defaults.

#Define ADDR 2:5020/9999

; --- Base, log, screen ---------------------------------------------------
; The birthday base (plain text, CP866).
Base.Name       MORVELT.LST
; Seconds MGR and SORT wait for the base while another run (of a robot
; directory sharing the base) holds it; then the run ends with code 11.
Base.Lock.Wait  60
; The run log; leave the value empty to write no log.
Log.File.Name   MORVELT.LOG
; Yes shows (and logs) every step of a run.
Screen.Debug    No
; How birth dates appear in the lists: 0 as written in the base, 1..4 in
; words (short/full month names, without/with weekday).  Add RUS for
; Russian month and weekday names, e.g. "Convert.Date 3 RUS".
Convert.Date    3
; The charsets of this file, the base and the templates: Auto recognises
; each file (UTF-8 with a byte-order mark, or all well-formed UTF-8 with
; some non-ASCII character; CP866 otherwise), CP866 or UTF-8 takes the file
; as such.  UTF-8 text is read as CP866; a character CP866 lacks becomes "?"
; (logged once per file with its line).  SORT writes a UTF-8 base back in
; UTF-8, its line ends kept.
Charset.Config     Auto
Charset.Base       Auto
Charset.Templates  Auto
; The list of message areas (tag, kind, path).
Areas.Lst       AREAS.LST

; --- Templates -------------------------------------------------------------
Template.Path              TEMPL
Template.All.BirthDay      ALL.TPL
Template.Month.BirthDay    BIRTH.TPL
Template.Scan.Msg.Answer   MSG_OK.TPL
Template.Scan.Msg.Help     HELP.TPL
; One of these is chosen at random for each card...
; (Cards also know @Comment, empty for many people, and @YearsOld, which
; is ?? when the base has no year: put them where they read well for
; everybody.  See "man morvelt.ctl" for every macro.)
Template.Post.Card         CARD.TPL CARD2.TPL
; ...unless twelve zodiac templates are given.  Every period starts on the
; 22nd, so the first is 22 December - 21 January (Capricorn), the second
; 22 January - 21 February (Aquarius), ..., the fourth 22 March - 21 April
; (Aries), ..., the last 22 November - 21 December (Sagittarius):
;Template.Post.Card.Zodiak CAPRIC.TPL AQUAR.TPL PISCES.TPL ARIES.TPL TAURUS.TPL GEMINI.TPL CANCER.TPL LEO.TPL VIRGO.TPL LIBRA.TPL SCORPIO.TPL SAGITT.TPL

; --- SORT ------------------------------------------------------------------
; NAME, SURNAME, MONTH or YEAR.
Sort.Base.Type  month
; Yes keeps the old base as MORVELT.BAK.
Sort.Base.Save  Yes

; --- ALL and BIRTHDAY ----------------------------------------------------
Post.Msg.From        'BirthDay Robot',ADDR
Post.Msg.To          'All',0:0/0.0
Post.Msg.Subject     'Birthday list.'
Post.Msg.Subject.2   'Birthdays in this month.'
; Area tags from AREAS.LST, separated by commas.
Post.Msg.Area        BDAY.ECHO, BDAY.TXT
; The origin line's text, written as it is: end it with the station's
; address in parentheses, as echomail origin lines must (FTS-0004); the
; robot adds none.
Post.Msg.Origin      'Example station of Morvelt (ADDR)'
; The character set of the texts, written as a CHRS kludge into every
; posted message and MGR answer, so that readers and gateways show the
; Cyrillic text without a setting of their own.  Empty: no CHRS line.
Post.Msg.Charset     CP866 2
; A flag file for the tosser, touched after ALL posted.
Post.Msg.Flag
; Wait before the second try at an area that does not open (missing,
; damaged, no access), times 0.6 s; then the area is left out.
Post.Bad.Area.Wait   2
; Seconds to wait for a Squish or JAM area a tosser holds locked.
Post.Area.Lock.Wait  60

; --- MGR (netmail requests) ------------------------------------------------
Scan.Msg.Path.Netmail       mail\netmail
Scan.Msg.Path.Netmail.Out   mail\netmail.out
Scan.Msg.To                 'Morvelt',ADDR
; Yes: a request is deleted once it is handled and its answer stored.
Scan.Msg.Delete             No
Scan.Msg.Answer.From        'Morvelt',ADDR
Scan.Msg.Answer.Subj        'Your message was scanning.'
Scan.Msg.Help.Subj          'How add record to BirthDay base.'
Scan.Msg.Set.Flag.K/S       Yes
Scan.Msg.Add.Flag

; --- CARD --------------------------------------------------------------------
PostCard.Msg.Area    BDAY.NET
PostCard.Msg.From    'BirthDay Robot',ADDR
PostCard.Msg.Subj    'Hey, today is your BirthDay.'
PostCard.Msg.Flags   PVT+LOC
PostCard.Flag
