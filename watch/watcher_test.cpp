#include "watch/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "instances/section_lock.h"
#include "tests/fake_platform.h"

namespace tolvaren {
namespace {

class WatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    watcher.title = u"[wlan]";
    watcher.timeout = 5000;
    platform.RegisterClassW(WindowClass{InstanceHandle{}, WatcherWindowProc, u"Tolvaren"});
  }

  // Runs the watcher thread's routine here; the fake's message queue is
  // empty, so its loop ends at once.
  void RunWatcherThread() { WatcherThreadMain(&watcher); }
  WindowHandle Window() const { return watcher.window; }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(platform.calls.begin(), platform.calls.end(), call));
  }
  std::vector<std::uint32_t> SentTo(WindowHandle window) const {
    std::vector<std::uint32_t> messages;
    for (const auto& sent : platform.sentMessages) {
      if (sent.window == window) messages.push_back(sent.message);
    }
    return messages;
  }

  FakePlatform platform;
  Watcher watcher;
};

TEST_F(WatcherTest, ThreadCreatesTheWatchWindowIconAndTimer) {
  watcher.showTask = true;
  RunWatcherThread();
  ASSERT_EQ(platform.windows.size(), 1u);
  EXPECT_EQ(platform.windows[0].className, u"Tolvaren");
  EXPECT_EQ(platform.windows[0].title, u"[wlan]");
  EXPECT_TRUE(platform.windows[0].visible);

  ASSERT_GE(platform.notifyIcons.size(), 1u);
  const auto& [message, icon] = platform.notifyIcons[0];
  EXPECT_EQ(message, win::kNimAdd);
  EXPECT_EQ(icon.window, platform.windows[0].handle);
  EXPECT_EQ(icon.id, 2023u);
  EXPECT_EQ(icon.flags, 7u);
  EXPECT_EQ(icon.callbackMessage, WM_WATCH_NOTIFY);
  EXPECT_EQ(icon.tip, u"Tolvaren");
  EXPECT_NE(icon.icon, IconHandle{});

  ASSERT_EQ(platform.timers.size(), 1u);
  EXPECT_EQ(platform.timers[0].delay, 5000u);
  EXPECT_EQ(platform.timers[0].resolution, 1000u);
  EXPECT_EQ(platform.timers[0].flags, win::kTimeOneShot);
  EXPECT_TRUE(watcher.timerActive);
}

TEST_F(WatcherTest, OptionsLeaveOutTheIconAndTheTimer) {
  watcher.showIcon = false;
  watcher.timeout = kNoTimeout;
  RunWatcherThread();
  EXPECT_FALSE(platform.windows[0].visible);
  EXPECT_TRUE(platform.notifyIcons.empty());
  EXPECT_TRUE(platform.timers.empty());
  // A reset starts no timer for an endless watch either.
  WatcherWindowProc(Window(), WM_WATCH_RESET, 0, 0);
  EXPECT_TRUE(platform.timers.empty());
}

TEST_F(WatcherTest, StopBeforeTheWindowExistsClosesItAtOnce) {
  StopWatcher(&watcher);  // finds no window yet
  RunWatcherThread();
  EXPECT_TRUE(platform.windows.empty()) << "the late window must not outlive the watch";
  EXPECT_EQ(Window(), kNoWindow);
  EXPECT_TRUE(platform.timers.empty());
  EXPECT_EQ(Count("PostQuitMessage"), 1);
  EXPECT_FALSE(watcher.timedOut);
}

TEST_F(WatcherTest, CloseRemovesTheIconStopsTheTimerAndEndsTheThread) {
  RunWatcherThread();
  const WindowHandle window = Window();
  StopWatcher(&watcher);
  EXPECT_EQ(SentTo(window), std::vector<std::uint32_t>{win::kWmClose});
  EXPECT_TRUE(platform.windows.empty());
  EXPECT_EQ(Window(), kNoWindow);
  EXPECT_TRUE(platform.timers[0].killed);
  EXPECT_FALSE(watcher.timerActive);
  EXPECT_EQ(platform.notifyIcons.back().first, win::kNimDelete);
  EXPECT_EQ(Count("PostQuitMessage"), 1);
  EXPECT_FALSE(watcher.timedOut);

  // Once the window is gone, neither a second stop nor a late timer sends
  // anything: its handle may belong to another window by then.
  const std::size_t sent = platform.sentMessages.size();
  StopWatcher(&watcher);
  platform.timers[0].Fire();
  EXPECT_EQ(platform.sentMessages.size(), sent);
  EXPECT_TRUE(platform.postedMessages.empty());
  EXPECT_FALSE(watcher.timedOut);
}

// The timer's thread may not send to the window: it claims the close and
// the timeout, then posts the close, which the window's loop handles later.
TEST_F(WatcherTest, TimeoutSetsTheFlagAndPostsTheClose) {
  RunWatcherThread();
  const WindowHandle window = Window();
  platform.timers[0].Fire();
  EXPECT_TRUE(platform.sentMessages.empty()) << "sent from the timer's thread";
  ASSERT_EQ(platform.postedMessages.size(), 1u);
  EXPECT_EQ(platform.postedMessages[0].window, window);
  EXPECT_EQ(platform.postedMessages[0].message, win::kWmClose);
  // The main thread reads the flag once the window has closed.
  EXPECT_TRUE(watcher.timedOut);
  EXPECT_EQ(platform.windows.size(), 1u);

  // A reset handled before the posted close cannot undo the timeout.
  WatcherWindowProc(window, WM_WATCH_RESET, 0, 0);
  EXPECT_EQ(platform.timers.size(), 1u);
  platform.DeliverPosted();
  EXPECT_TRUE(platform.windows.empty());
  EXPECT_TRUE(watcher.timedOut);
  EXPECT_EQ(platform.notifyIcons.back().first, win::kNimDelete);
}

// The user's close handled while the timer's post is on its way: the timer
// claimed the watch first, so it ended by its timeout.
TEST_F(WatcherTest, CloseAfterTheTimerPostedLeavesTheTimeout) {
  RunWatcherThread();
  platform.timers[0].Fire();
  StopWatcher(&watcher);
  EXPECT_TRUE(platform.windows.empty());
  platform.DeliverPosted();  // finds the window gone
  EXPECT_TRUE(watcher.timedOut);
}

TEST_F(WatcherTest, WmTimerFromElsewhereCountsAsTheTimeout) {
  RunWatcherThread();
  EXPECT_EQ(WatcherWindowProc(Window(), win::kWmTimer, 1, 0), 0);
  EXPECT_TRUE(watcher.timedOut);
  EXPECT_TRUE(platform.windows.empty());
}

TEST_F(WatcherTest, ATimerThatFiresWhileTheWindowClosesChangesNothing) {
  RunWatcherThread();
  const FakePlatform::Timer timer = platform.timers[0];
  // The user's close is handled first; the timer's callback was already on
  // its way and arrives afterwards.
  WatcherWindowProc(Window(), win::kWmClose, 0, 0);
  timer.Fire();
  EXPECT_FALSE(watcher.timedOut);
}

TEST_F(WatcherTest, CloseCommandEndsTheWatchOtherCommandsDoNot) {
  RunWatcherThread();
  WatcherWindowProc(Window(), win::kWmCommand, 40001, 0);
  EXPECT_EQ(platform.windows.size(), 1u);
  WatcherWindowProc(Window(), win::kWmCommand, (1u << 16) | kWatchCloseCommand, 0);
  EXPECT_TRUE(platform.windows.empty());
  EXPECT_FALSE(watcher.timedOut);
}

TEST_F(WatcherTest, ResetRestartsTheFullTimeout) {
  RunWatcherThread();
  WatcherWindowProc(Window(), WM_WATCH_RESET, 0, 0);
  ASSERT_EQ(platform.timers.size(), 2u);
  EXPECT_TRUE(platform.timers[0].killed);
  EXPECT_FALSE(platform.timers[1].killed);
  EXPECT_EQ(platform.timers[1].delay, 5000u);
  EXPECT_EQ(watcher.timerId, platform.timers[1].id);
}

// A watch that repeats holds its timeout while a list runs (a reset then
// arms nothing) and restarts it in full afterwards; the message alone, from
// anyone, changes nothing.
TEST_F(WatcherTest, AListHoldsTheTimeoutAndItsEndRestartsIt) {
  RunWatcherThread();
  WatcherWindowProc(Window(), WM_WATCH_LIST, 0, 0);
  ASSERT_EQ(platform.timers.size(), 1u);
  EXPECT_FALSE(platform.timers[0].killed);

  SetListRunning(&watcher, true);
  EXPECT_TRUE(platform.timers[0].killed);
  WatcherWindowProc(Window(), WM_WATCH_RESET, 0, 0);
  EXPECT_EQ(platform.timers.size(), 1u);
  EXPECT_FALSE(watcher.timerActive);

  SetListRunning(&watcher, false);
  ASSERT_EQ(platform.timers.size(), 2u);
  EXPECT_EQ(platform.timers[1].delay, 5000u);
  EXPECT_TRUE(watcher.timerActive);
  WatcherWindowProc(Window(), WM_WATCH_LIST, 0, 0);
  EXPECT_EQ(platform.timers.size(), 2u);
}

TEST_F(WatcherTest, ExitQuestionFromTheNotifyIcon) {
  RunWatcherThread();
  // Other notifications ask nothing.
  WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp - 1);
  EXPECT_TRUE(platform.boxes.empty());

  platform.boxAnswers = {win::kIdCancel};
  WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"[wlan]\n終了しますか？");
  EXPECT_EQ(platform.boxes[0].caption, u"Tolvaren 終了確認");
  EXPECT_EQ(platform.boxes[0].style,
            win::kMbOkCancel | win::kMbIconQuestion | win::kMbSetForeground | win::kMbTopmost);
  EXPECT_EQ(platform.boxes[0].owner, kNoWindow);
  EXPECT_EQ(platform.windows.size(), 1u);  // Cancel: the watch goes on
  EXPECT_FALSE(platform.timers[0].killed);

  platform.boxAnswers = {win::kIdOk};
  WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
  EXPECT_TRUE(platform.windows.empty());
  EXPECT_FALSE(watcher.timedOut);
}

// Nobody can answer the question on a window station nobody sees; any
// program can send the icon's message, so it counts as Cancel there.
TEST_F(WatcherTest, ExitQuestionUnseenCountsAsCancel) {
  RunWatcherThread();
  platform.windowStationVisible = false;
  WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(platform.windows.size(), 1u);
  EXPECT_FALSE(platform.timers[0].killed);
}

// The question stays whole within 255 characters: the title is cut, and never
// between the halves of a surrogate pair.
TEST_F(WatcherTest, ExitQuestionCutsTheTitleNotTheQuestion) {
  const std::u16string x245(245, u'x');
  struct Case {
    std::u16string section;
    std::u16string shownTitle;
  };
  const Case cases[] = {
      {std::u16string(245, u'x'), u"[" + x245 + u"]"},  // 255 in all: whole
      {std::u16string(246, u'x'), u"[" + x245 + u"x"},
      {std::u16string(400, u'x'), u"[" + x245 + u"x"},
      {x245 + u"\U0001F600", u"[" + x245},  // the pair would be split
      {x245 + u"y\U0001F600", u"[" + x245 + u"y"},
  };
  for (const Case& c : cases) {
    watcher.title = u"[" + c.section + u"]";
    RunWatcherThread();
    WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
    ASSERT_FALSE(platform.boxes.empty());
    EXPECT_EQ(platform.boxes.back().text, c.shownTitle + u"\n終了しますか？");
    EXPECT_LE(platform.boxes.back().text.size(), kExitQuestionLimit);
  }
}

TEST_F(WatcherTest, ActivationSendsTheWindowToTheBottom) {
  RunWatcherThread();
  platform.calls.clear();
  WatcherWindowProc(Window(), win::kWmActivate, 0, 0);  // WA_INACTIVE
  EXPECT_EQ(Count("SetWindowPos"), 0);
  WatcherWindowProc(Window(), win::kWmActivate, 1, 0);
  EXPECT_EQ(Count("SetWindowPos"), 2);
}

// After the taskbar (re)starts, the window adds the same icon again; an
// elevated run lets the unelevated taskbar's message through.
TEST_F(WatcherTest, TaskbarCreatedAddsTheIconAgain) {
  RunWatcherThread();
  ASSERT_EQ(platform.registeredMessages, std::vector<std::u16string>{u"TaskbarCreated"});
  const std::uint32_t taskbarCreated = 0xC000;  // the fake's first registered number
  ASSERT_EQ(platform.messageFilters.size(), 1u);
  EXPECT_EQ(platform.messageFilters[0].window, Window());
  EXPECT_EQ(platform.messageFilters[0].message, taskbarCreated);
  EXPECT_EQ(platform.messageFilters[0].action, win::kMsgfltAllow);
  ASSERT_EQ(platform.notifyIcons.size(), 1u);
  const NotifyIconData first = platform.notifyIcons[0].second;

  for (int restart = 1; restart <= 2; ++restart) {
    EXPECT_EQ(WatcherWindowProc(Window(), taskbarCreated, 0, 0), 0);
    ASSERT_EQ(platform.notifyIcons.size(), 1u + restart);
    const auto& [message, icon] = platform.notifyIcons.back();
    EXPECT_EQ(message, win::kNimAdd);
    EXPECT_EQ(icon.window, first.window);
    EXPECT_EQ(icon.id, first.id);
    EXPECT_EQ(icon.flags, first.flags);
    EXPECT_EQ(icon.callbackMessage, first.callbackMessage);
    EXPECT_EQ(icon.tip, first.tip);
    EXPECT_EQ(icon.icon, first.icon);  // the one loaded at the start
  }
  EXPECT_EQ(Count("LoadImageW"), 1);
  EXPECT_EQ(platform.windows.size(), 1u);
  EXPECT_FALSE(watcher.timedOut);
}

TEST_F(WatcherTest, WithoutAnIconTheTaskbarIsNotListenedTo) {
  watcher.showIcon = false;
  RunWatcherThread();
  EXPECT_TRUE(platform.registeredMessages.empty());
  EXPECT_TRUE(platform.messageFilters.empty());
  WatcherWindowProc(Window(), 0xC000, 0, 0);
  EXPECT_TRUE(platform.notifyIcons.empty());
}

// A window that cannot be created still lets the main thread go on, which
// learns of it once the thread has ended.
TEST_F(WatcherTest, WindowThatCannotBeCreatedIsMarked) {
  platform.failCreateWindow = true;
  watcher.ready = platform.CreateEventW(true);
  RunWatcherThread();
  EXPECT_TRUE(watcher.windowFailed);
  EXPECT_EQ(Window(), kNoWindow);
  EXPECT_EQ(platform.setEvents, std::vector<Handle>{watcher.ready});
  EXPECT_TRUE(platform.notifyIcons.empty());
  EXPECT_TRUE(platform.timers.empty());
  EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(WatcherTest, FailedThreadStartIsReported) {
  platform.failCreateThread = true;
  platform.lastError = 8;
  MessageReporter reporter(true);
  reporter.SetCaption(u"Tolvaren [wlan]");
  SectionLock lock;
  EXPECT_FALSE(StartWatcher(&watcher, &lock, reporter));
  EXPECT_EQ(watcher.thread.get(), kNoHandle);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].text, u"CreateThread() failed: GetLastError()=8(0x00000008)");
  EXPECT_EQ(platform.boxes[0].style, win::kMbIconError | win::kMbSetForeground);
}

// The first close names the end, which the watch loop reads once the thread
// is over: each way a watch can be stopped is told apart.
TEST_F(WatcherTest, EachEndIsNamed) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform& platform, Watcher* watcher)> act;
    WatchEnd end;
    bool timedOut;
  };
  const auto send = [](bool fromAnotherThread) {
    return [fromAnotherThread](FakePlatform& platform, Watcher* watcher) {
      platform.inSendMessage = fromAnotherThread;
      WatcherWindowProc(watcher->window, win::kWmClose, 0, 0);
    };
  };
  const Case cases[] = {
      {"the watch loop", [](FakePlatform&, Watcher* watcher) { StopWatcher(watcher); },
       WatchEnd::kStopped, false},
      {"the timer",
       [](FakePlatform& platform, Watcher*) {
         platform.timers[0].Fire();
         platform.DeliverPosted();
       },
       WatchEnd::kTimeout, true},
      {"WM_TIMER",
       [](FakePlatform&, Watcher* watcher) {
         WatcherWindowProc(watcher->window, win::kWmTimer, 1, 0);
       },
       WatchEnd::kTimerMessage, true},
      {"the exit question",
       [](FakePlatform& platform, Watcher* watcher) {
         platform.boxAnswers = {win::kIdOk};
         WatcherWindowProc(watcher->window, WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
       },
       WatchEnd::kExitQuestion, false},
      {"the close command",
       [](FakePlatform&, Watcher* watcher) {
         WatcherWindowProc(watcher->window, win::kWmCommand, kWatchCloseCommand, 0);
       },
       WatchEnd::kCloseCommand, false},
      {"WM_CLOSE sent from another process", send(true), WatchEnd::kSentClose, false},
      {"WM_CLOSE posted", send(false), WatchEnd::kOtherClose, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fresh;
    fresh.RegisterClassW(WindowClass{InstanceHandle{}, WatcherWindowProc, u"Tolvaren"});
    Watcher watch;
    watch.title = u"[wlan]";
    watch.timeout = 5000;
    WatcherThreadMain(&watch);
    ASSERT_EQ(watch.end, WatchEnd::kNone);
    c.act(fresh, &watch);
    EXPECT_TRUE(fresh.windows.empty());
    EXPECT_EQ(watch.end, c.end);
    EXPECT_EQ(watch.timedOut, c.timedOut);
  }
}

// On the watcher thread the log gets the resets as they arrive and the exit
// question's text, whether a box could be shown or not.
TEST_F(WatcherTest, ResetsAndTheQuestionAreLogged) {
  constexpr char16_t kLogPath[] = u"C:\\w.log";
  watcher.log.SetSection(u"[wlan]");
  watcher.log.SetFile(kLogPath);
  RunWatcherThread();
  WatcherWindowProc(Window(), WM_WATCH_RESET, 0, 0);
  platform.boxAnswers = {win::kIdCancel};
  WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
  platform.windowStationVisible = false;
  WatcherWindowProc(Window(), WM_WATCH_NOTIFY, 0, win::kWmLButtonUp);
  watcher.timeout = kNoTimeout;
  WatcherWindowProc(Window(), WM_WATCH_RESET, 0, 0);
  EXPECT_EQ(
      LogTexts(platform, kLogPath, u"[wlan]"),
      (std::vector<std::u16string>{u"リセット受信 timeout=5000", u"[wlan]\u21B5終了しますか？",
                                   u"終了確認: 続行", u"[wlan]\u21B5終了しますか？",
                                   u"終了確認: 続行", u"リセット受信 timeout=infinite"}));
  EXPECT_EQ(platform.boxes.size(), 1u);
}

// The second guard: once its window exists, a watch looks for another window
// of its class and exact title. The later by process creation time, then by
// process id, gives way without a list; an earlier one asks the later to look
// again; one whose age cannot be read is left alone.
TEST_F(WatcherTest, AWatchGivesWayToAnEarlierWatchOfItsSection) {
  constexpr std::uint32_t kOwn = 4711;  // the fake's process
  struct Case {
    const char* name;
    std::u16string className;
    std::u16string title;
    std::uint32_t otherProcess;
    std::optional<std::uint64_t> otherCreated;  // nothing: cannot be read
    bool givesWay;
    bool asksTheOther;
    std::vector<std::u16string> log;
  };
  const Case cases[] = {
      {"an earlier one",
       u"Tolvaren",
       u"[wlan]",
       900,
       50,
       true,
       false,
       {u"同じセクションの監視がプロセス 900 にもある: こちらが後に起動したため終了する"}},
      {"a later one",
       u"Tolvaren",
       u"[wlan]",
       900,
       200,
       false,
       true,
       {u"同じセクションの監視がプロセス 900 にもある: あちらが後に起動したため確認を求めた"}},
      {"the same time, a smaller id",
       u"Tolvaren",
       u"[wlan]",
       900,
       100,
       true,
       false,
       {u"同じセクションの監視がプロセス 900 にもある: こちらが後に起動したため終了する"}},
      {"the same time, a larger id",
       u"Tolvaren",
       u"[wlan]",
       9000,
       100,
       false,
       true,
       {u"同じセクションの監視がプロセス 9000 にもある: あちらが後に起動したため確認を求めた"}},
      {"an age that cannot be read",
       u"Tolvaren",
       u"[wlan]",
       900,
       std::nullopt,
       false,
       false,
       {u"同じセクションの監視がプロセス 900 にもある: "
        u"どちらが先に起動したか分からないため続ける"}},
      {"a title in other letter case", u"Tolvaren", u"[WLAN]", 900, 50, false, false, {}},
      {"a longer title", u"Tolvaren", u"[wlan] ", 900, 50, false, false, {}},
      {"another class", u"TolvarenX", u"[wlan]", 900, 50, false, false, {}},
  };
  constexpr char16_t kLogPath[] = u"C:\\w.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fresh;
    fresh.RegisterClassW(WindowClass{InstanceHandle{}, WatcherWindowProc, u"Tolvaren"});
    const WindowHandle other = fresh.AddWindow(c.className, c.title);
    fresh.windows.back().processId = c.otherProcess;
    fresh.processCreationTimes[kOwn] = 100;
    if (c.otherCreated) fresh.processCreationTimes[c.otherProcess] = *c.otherCreated;
    Watcher watch;
    watch.title = u"[wlan]";
    watch.timeout = 5000;
    watch.log.SetSection(u"[wlan]");
    watch.log.SetFile(kLogPath);
    watch.ready = fresh.CreateEventW(true);
    WatcherThreadMain(&watch);
    // Told before the main thread goes on, whichever way.
    EXPECT_EQ(fresh.setEvents, std::vector<Handle>{watch.ready});
    EXPECT_EQ(watch.end == WatchEnd::kDuplicate, c.givesWay);
    EXPECT_EQ(fresh.windows.size(), c.givesWay ? 1u : 2u);  // the other one stays
    EXPECT_EQ(fresh.timers.empty(), c.givesWay);
    std::vector<std::uint32_t> posted;
    for (const auto& message : fresh.postedMessages) {
      if (message.window == other) posted.push_back(message.message);
    }
    EXPECT_EQ(posted, c.asksTheOther ? std::vector<std::uint32_t>{WM_WATCH_DUPLICATE}
                                     : std::vector<std::uint32_t>{});
    EXPECT_EQ(LogTexts(fresh, kLogPath, u"[wlan]"), c.log);
    // Every process opened to read its times was closed.
    for (const auto& opened : fresh.openedProcesses) {
      EXPECT_EQ(std::count(fresh.closedHandles.begin(), fresh.closedHandles.end(), opened.first),
                1);
    }
  }
}

// Asked by an earlier watch, a watch looks again and gives way; asked with no
// earlier watch there (any program may send the message), it stays, and it
// never asks back.
TEST_F(WatcherTest, AskedToLookAgainAWatchGivesWayOnlyToAnEarlierOne) {
  platform.processCreationTimes[4711] = 100;
  RunWatcherThread();
  const WindowHandle own = Window();
  const WindowHandle later = platform.AddWindow(u"Tolvaren", u"[wlan]");
  platform.windows.back().processId = 900;
  platform.processCreationTimes[900] = 200;
  WatcherWindowProc(own, WM_WATCH_DUPLICATE, 0, 0);
  EXPECT_EQ(watcher.end, WatchEnd::kNone);
  EXPECT_TRUE(platform.postedMessages.empty());
  platform.RemoveWindow(later);
  platform.AddWindow(u"Tolvaren", u"[wlan]");
  platform.windows.back().processId = 800;
  platform.processCreationTimes[800] = 50;
  WatcherWindowProc(own, WM_WATCH_DUPLICATE, 0, 0);
  EXPECT_EQ(watcher.end, WatchEnd::kDuplicate);
  EXPECT_EQ(platform.windows.size(), 1u);
  EXPECT_FALSE(watcher.timerActive);
}

}  // namespace
}  // namespace tolvaren
