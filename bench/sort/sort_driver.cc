// Runs the base sorter the way the robot's SORT command does, without the
// rest of the robot: MORVELT.LNG and MORVELT.CTL from the current directory.
// Used by run.py when the built robot does not run SORT.
#include "base/basesorter.h"
#include "config/config.h"
#include "lang/language.h"

int main() {
  LoadLanguage("MORVELT.LNG");
  SetConfiguration("MORVELT.CTL");
  {
    BaseSorter sorter;
    sorter.Load();
    sorter.Save();
  }
  CloseConfiguration();
  FreeLanguage();
  return 0;
}
