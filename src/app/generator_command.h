// "&Generate INC+DAT" (factory configuration only): builds the firmware container copies and the
// include file from the build outputs named by the factory settings file, with the link held so that
// the polling loop stays quiet meanwhile. Progress on the status line and progress bar; failures in
// error boxes; success says nothing more.
#pragma once

namespace vantrel {

class TMainForm;

void MM_GenerateIncDatClick(TMainForm& form);

}  // namespace vantrel
