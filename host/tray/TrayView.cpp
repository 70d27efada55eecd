#include "host/tray/TrayView.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <list>

#include "base/Handles.h"
#include "base/Spawn.h"
#include "host/calendar/subscribe/SubscribedFeed.h"
#include "host/cards/ShowOptions.h"
#include "host/days/DayTexts.h"
#include "host/launch/AppLaunch.h"
#include "host/remind/Notifier.h"
#include "host/remind/ReminderUnits.h"
#include "host/tray/CrewSetting.h"
#include "host/tray/TrayCard.h"
#include "host/tray/TrayIconSet.h"
#include "host/tray/TrayIconTheme.h"
#include "host/tray/TrayItem.h"
#include "host/tray/TrayMenu.h"
#include "host/tray/TrayNotices.h"
#include "host/tray/TrayText.h"
#include "host/tray/popup/PopupMenu.h"
#include "host/tray/xembed/TrayPlace.h"
#include "host/tray/xembed/TrayPopupItems.h"
#include "host/tray/xembed/XembedIcon.h"

namespace vork::host {
namespace {

// Asks the loop for a fresh look, or for the end: a signal to this process, which the loop reads
// from its signalfd in the one place it waits.
void askLoop(int signal) { ::kill(::getpid(), signal); }

}  // namespace

struct TrayView::Impl {
  Setup setup;

  void report(const Error& error) const {
    if (setup.failed)
      setup.failed(error);
    else
      reportError("VORKWidget", error);
  }

  std::optional<widget::Crew> crew;
  std::filesystem::path crewFile;
  std::unique_ptr<TrayItem> item;
  std::unique_ptr<TrayMenu> menu;
  TrayIconSet icons;                // a day's icon is one of three
  std::filesystem::path iconTheme;  // the folder of the same icons by name; empty when it could not be written
  std::unique_ptr<TrayCard> card;   // the display's desktop card, whoever started it
  std::list<Child> commands;        // `remind enable|disable`, `calendar subscribe` runs not yet ended
  // The icon in the screen's system tray, for where no panel hosts the item; nothing without an X
  // display.
  std::unique_ptr<XembedIcon> xembed;
  std::optional<TrayHosting> hosting;  // what the bus said last; nothing before it answered
  TrayPlace place = TrayPlace::undecided;
  std::optional<TrayMenuState> menuState;  // what the menu shows, for the icon's popup
  std::unique_ptr<PopupMenu> popup;        // the icon's menu while it is open

  TrayMenuHandlers menuHandlers() {
    return {.act = [this](TrayAction a) { act(a); },
            .chooseCrew = [this](std::optional<widget::Crew> c) { chooseCrew(c); }};
  }

  // The XEmbed icon's right click: the menu's choices in a popup at the pointer, run as a click on
  // the dbusmenu menu's own item would run them. A second click replaces an open popup.
  void openPopup(int x, int y) {
    if (!menuState) return;
    popup.reset();
    auto opened = PopupMenu::open(
        setup.program, trayPopupItems(*menuState), x, y,
        [this](std::optional<std::string> chosen) {
          if (chosen && !runTrayPopupChoice(*chosen, menuHandlers()))
            report(Error::failure("the tray's menu gave an unknown choice", *chosen));
          popup.reset();  // the last thing here: PopupMenu allows its end from its own call
        },
        [this](const Error& error) { report(error.withOutcome("the menu is not shown")); });
    if (!opened) {
      report(opened.error().withOutcome("the menu is not shown"));
      return;
    }
    popup = std::move(*opened);
  }

  // Follows what the bus and the screen say: the XEmbed icon docked only where no panel hosts the
  // item, and, each time nothing can show it, one line through the record (which says a reason on
  // stderr once until things go well again).
  void replace() {
    const TrayPlace now = trayPlace(hosting, xembed ? xembed->manager() : XembedManager::absent);
    if (now == place) return;
    place = now;
    switch (now) {
      case TrayPlace::xembed:
        xembed->dock();
        return;
      case TrayPlace::nowhere:
        report(nowhereToShow());
        [[fallthrough]];
      case TrayPlace::undecided:
      case TrayPlace::statusNotifier:
        if (xembed) xembed->undock();
        return;
    }
  }

  TrayIcons icon(const std::string& shift) const {
    const auto crewOfDay = widget::crewOf(shift);
    const auto found = crewOfDay ? icons.find(*crewOfDay) : icons.end();
    return found == icons.end() ? TrayIcons() : found->second;
  }

  // A timer that cannot be read counts as none: the tray's start said why, once (upgradeReminder).
  ReminderTime reminderTime() const {
    const auto setting = installedReminder().value_or(std::nullopt);
    return setting ? setting->time : ReminderTime{};
  }

  bool reminderOn() const {
    const auto setting = installedReminder().value_or(std::nullopt);
    return setting && crew && setting->crew == *crew;
  }

  // `activationToken`: what the host gave for the click, if anything. A tray run from a build
  // folder opens that build's VORK; an installed one, the app's desktop entry.
  void openApp(const std::string& activationToken = {}) {
    auto opened = openVork(setup.program, activationToken);
    if (opened) return;
    report(opened.error().error);
    switch (opened.error().trouble) {
      case AppOpenTrouble::notInstalled:
        postNotification(item->bus(), appFailureNotice(AppTrouble::notInstalled));
        return;
      case AppOpenTrouble::cannotStart:
        postNotification(item->bus(), appFailureNotice(AppTrouble::cannotStart));
        return;
    }
  }

  // A card the user asked for that could not run: they read what to do, the log why.
  void cardFailed(const CardFailure& failure) {
    report(Error::failure("the desktop card could not open", failure.line));
    postNotification(item->bus(), cardFailureNotice(failure.trouble));
  }

  // Runs this program with `args`, its end heard on the main loop; false when it cannot start.
  bool run(const std::vector<std::string>& args, Child& into) {
    std::vector<std::string> argv{setup.program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto started = spawnChild(argv, SpawnSetup{.in = ChildStream::discarded, .mask = SignalMask::cleared});
    if (!started) {
      // A menu item that cannot start its command leaves the item as it was; the reason goes to
      // the session's log.
      report(started.error());
      return false;
    }
    into = std::move(*started);
    return true;
  }

  // `remind enable` for the crew, or `remind disable` (without a crew there is none to enable); the
  // menu follows once it has ended.
  void setReminder(Checked on) {
    startCommand(on == Checked::yes && crew
                     ? std::vector<std::string>{"remind", "enable", "--crew", std::string(widget::crewText(*crew))}
                     : std::vector<std::string>{"remind", "disable"});
  }

  // A calendar subscribed for one crew's days follows the chosen crew, as the reminder does; one
  // of every crew's days, or a crew no longer chosen, is left as it is. The file says which crew
  // it holds; one that cannot be read was said by the subscription's own commands.
  void followCalendar() {
    if (!crew) return;
    const auto file = subscribedFeedFile();
    const auto text = file ? readSubscribedFeed(*file).value_or(std::nullopt) : std::nullopt;
    const auto summary = text ? readFeedSummary(*text) : std::nullopt;
    if (!summary || !summary->crew || *summary->crew == *crew) return;
    startCommand({"calendar", "subscribe", "--crew", std::string(widget::crewText(*crew))});
  }

  // Runs this program with `args` as one of `commands`; the menu takes a fresh look once it has
  // ended. What it could not do, it says on the tray's stderr itself.
  void startCommand(const std::vector<std::string>& args) {
    Child& command = commands.emplace_back();
    if (!run(args, command)) {
      commands.pop_back();
      return;
    }
    g_unix_fd_add(
        command.pidfd(), G_IO_IN,
        +[](int, GIOCondition, gpointer self) {
          static_cast<Impl*>(self)->reapCommands();
          askLoop(SIGUSR1);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void reapCommands() {
    std::erase_if(commands, [](Child& c) { return c.waitFor(std::chrono::milliseconds(0)).has_value(); });
  }

  void chooseCrew(std::optional<widget::Crew> chosen) {
    if (chosen == crew) return;
    const bool reminding = reminderOn();
    crew = chosen;
    if (auto saved = saveCrewSetting(crewFile, crew); !saved) report(saved.error());
    // A reminder that was on follows the crew, and goes with it.
    if (reminding) setReminder(crew ? Checked::yes : Checked::no);
    followCalendar();
    askLoop(SIGUSR1);
  }

  void act(TrayAction action) {
    switch (action) {
      case TrayAction::openApp:
        openApp();
        return;
      case TrayAction::toggleCard:
        card->toggle();
        return;
      case TrayAction::toggleReminder:
        if (crew) setReminder(reminderOn() ? Checked::no : Checked::yes);
        return;
      case TrayAction::quit:
        askLoop(SIGTERM);
        return;
    }
  }
};

TrayView::TrayView() : impl_(std::make_unique<Impl>()) {}
TrayView::~TrayView() = default;

Result<std::unique_ptr<TrayView>> TrayView::create(Setup setup) {
  std::unique_ptr<TrayView> view(new TrayView());
  Impl& s = *view->impl_;
  s.setup = std::move(setup);
  s.crewFile = crewSettingFile();
  if (s.setup.crew) {
    s.crew = s.setup.crew;
  } else if (const auto remembered = loadCrewSetting(s.crewFile)) {
    s.crew = *remembered;
  } else {
    s.report(remembered.error().withOutcome("no crew is chosen"));
  }
  // Before the bus's threads start: the drawing child is forked from a process of one thread.
  auto drawn = drawTrayIconsApart();
  s.icons = std::move(drawn.icons);
  if (drawn.drawnHere) s.report(drawn.drawnHere->withOutcome("they are drawn in the tray instead"));
  if (const std::filesystem::path runtime = runtimeFolder(); runtime.empty()) {
    s.report(Error::failure("cannot give the tray's icons by name", "there is no runtime folder (XDG_RUNTIME_DIR)")
                 .withOutcome("hosts that draw names only show no icon"));
  } else if (auto theme = writeTrayIconThemeApart(runtime, s.icons)) {
    s.iconTheme = std::move(*theme);
  } else {
    s.report(theme.error().withOutcome("hosts that draw names only show no icon"));
  }
  s.item = TRY(TrayItem::create({.activate = [&s](const std::string& token) { s.openApp(token); },
                                 .busGone = [] { askLoop(SIGTERM); },
                                 .hosting =
                                     [&s](TrayHosting hosting) {
                                       s.hosting = hosting;
                                       s.replace();
                                     }}));
  // Without an X display there is no system tray to dock in: the bus alone decides.
  auto xembed = XembedIcon::open({.manager = [&s](XembedManager) { s.replace(); },
                                  .activate = [&s] { s.openApp(); },
                                  .menu = [&s](int x, int y) { s.openPopup(x, y); },
                                  .failed = [&s](const Error& error) { s.report(error); }});
  if (xembed)
    s.xembed = std::move(*xembed);
  else
    s.report(xembed.error());
  s.menu = std::make_unique<TrayMenu>(TrayItem::kMenuPath, s.menuHandlers());
  s.menu->whenServed([&s] { s.item->registerWithWatchers(); });
  // What the toggle shows follows the card, whoever started or ended it. The card's own program, started as `show
  // --desktop` would become it: one that is missing or broken fails at once, with its reason, and the user is told to
  // reinstall.
  s.card = std::make_unique<TrayCard>(s.setup.program.parent_path() / kDesktopCardProgram,
                                      TrayCard::Handlers{.changed = [] { askLoop(SIGUSR1); },
                                                         .failed = [&s](const CardFailure& f) { s.cardFailed(f); },
                                                         .unwatched = [&s](const Error& error) { s.report(error); }});
  return view;
}

bool TrayView::show(const ShiftEntry& today, ShowWhen) {
  // What hosts already hold is not sent again: the item and the menu announce only changes.
  Impl& s = *impl_;
  const auto ahead = daysAfter(today.date, 7);
  TrayIcons icon = s.icon(today.shift);
  const auto crewOfDay = widget::crewOf(today.shift);
  const bool named = crewOfDay && !s.iconTheme.empty();
  TrayLook look{.icon = std::move(icon.plain),
                .attentionIcon = std::move(icon.attention),
                .iconName = named ? trayIconName(*crewOfDay, TrayIconKind::plain) : std::string(),
                .attentionIconName = named ? trayIconName(*crewOfDay, TrayIconKind::attention) : std::string(),
                .iconThemePath = named ? s.iconTheme.string() : std::string(),
                .texts = trayTexts(today, ahead, s.crew),
                .status = trayStatus(today.date, s.crew, s.reminderTime())};
  s.menuState = TrayMenuState{.days = look.texts.menuDays,
                              .crew = s.crew,
                              .card = s.card->running() ? Checked::yes : Checked::no,
                              .reminder = s.reminderOn() ? Checked::yes : Checked::no};
  s.menu->show(*s.menuState);
  if (s.xembed) s.xembed->show(look.status == TrayStatus::needsAttention ? look.attentionIcon : look.icon);
  s.item->show(look);
  return true;
}

std::optional<vork::cal::Moment> TrayView::nextChange(vork::cal::Moment now) const {
  if (!impl_->crew) return std::nullopt;
  return nextStatusChange(now, impl_->reminderTime());
}

}  // namespace vork::host
