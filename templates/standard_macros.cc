// The standard macros every list and card starts with.
#include "calendar/calendar.h"
#include "config/keys.h"
#include "platform/clock.h"
#include "templates/templates.h"

// RussianNames and the calendar are set from cfg::RussianDates before LongDate runs, so @Date uses
// names in that language; the four pairs are always added in this order.
void DefineStandardMacros(MacroTable& table, const platform::LocalTime& now) {
  RussianNames = cfg::RussianDates;
  CreateCalendar();
  table.AddMacro("@Date", LongDate(DateToDayNumber(now.month, now.day, now.year), true, true).view());
  table.AddMacro("@Time", TimeStamp(now).view());
  table.AddMacro("@ProgName", kProgramName);
  table.AddMacro("@ProgVersion", kProgramVersion);
}

void DefineStandardMacros(MacroTable& table) { DefineStandardMacros(table, platform::Now()); }
