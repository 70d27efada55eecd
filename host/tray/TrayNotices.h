#pragma once

#include "host/remind/Reminder.h"
#include "host/tray/CardLaunch.h"

// What the tray tells the user in a notification when something they asked for from the menu could
// not happen: a title that says what happened, and at most two short lines that say what to do. No
// program's name in front, none of the English line that goes to the log.
namespace vork::host {

// A desktop card that did not run.
Notification cardFailureNotice(CardTrouble trouble);

// Why VORK could not be opened.
enum class AppTrouble {
  notInstalled,  // no desktop entry, and no VORK in the build folder beside this program
  cannotStart,   // one was there, and could not be started
};
Notification appFailureNotice(AppTrouble trouble);

}  // namespace vork::host
