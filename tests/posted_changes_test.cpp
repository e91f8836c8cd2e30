// The queue that carries the monitor's window changes to the UI thread, and
// the progress bar's model, on their own: the platforms' windows only wire
// them to their event loops and controls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/posted_changes.h"
#include "ui/progress_model.h"

namespace wzk::ui {
namespace {

using namespace std::chrono_literals;

// A UI thread's wake-up as a counter, and whether the platform manages to ask.
struct WakeCount {
  std::atomic<int> wakes{0};
  std::atomic<bool> works{true};
  PostedChanges::Wake Wake() {
    return [this] {
      if (!works) return false;
      ++wakes;
      return true;
    };
  }
};

TEST(PostedChangesTest, RunsInTheOrderPostedAndAsksOneWakePerBatch) {
  PostedChanges posted;
  WakeCount wake;
  posted.Open(wake.Wake());
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) posted.Post([&seen, i] { seen.push_back(i); });
  EXPECT_EQ(wake.wakes, 1) << "a wake already asked for covers the later changes";
  EXPECT_TRUE(seen.empty()) << "nothing runs on the poster's thread";
  posted.Drain();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));

  posted.Post([&seen] { seen.push_back(5); });
  EXPECT_EQ(wake.wakes, 2) << "the next batch after a drain asks again";
  posted.Drain();
  posted.Drain();  // a wake that finds nothing is harmless
  EXPECT_EQ(seen.back(), 5);
  EXPECT_EQ(seen.size(), 6u);
}

TEST(PostedChangesTest, AWakeThatCouldNotBeAskedForIsAskedForWithTheNextChange) {
  PostedChanges posted;
  WakeCount wake;
  posted.Open(wake.Wake());
  wake.works = false;
  int ran = 0;
  posted.Post([&ran] { ++ran; });
  wake.works = true;
  posted.Post([&ran] { ++ran; });
  EXPECT_EQ(wake.wakes, 1);
  posted.Drain();
  EXPECT_EQ(ran, 2);
}

TEST(PostedChangesTest, ChangesPostedBeforeOpenAreAnnouncedByIt) {
  PostedChanges posted;
  WakeCount wake;
  int ran = 0;
  posted.Post([&ran] { ++ran; });
  posted.Post([&ran] { ++ran; });
  EXPECT_EQ(wake.wakes, 0);
  posted.Open(wake.Wake());
  EXPECT_EQ(wake.wakes, 1);
  posted.Drain();
  EXPECT_EQ(ran, 2);

  PostedChanges empty;
  WakeCount quiet;
  empty.Open(quiet.Wake());
  EXPECT_EQ(quiet.wakes, 0) << "nothing queued, nothing to announce";
}

// A change runs outside the lock: it may post again, and a poster on another
// thread is never kept waiting while a change runs.
TEST(PostedChangesTest, AChangeRunsOutsideTheLock) {
  PostedChanges posted;
  WakeCount wake;
  posted.Open(wake.Wake());
  std::vector<int> seen;
  posted.Post([&] {
    seen.push_back(1);
    posted.Post([&] { seen.push_back(3); });  // run in the same drain, after what was queued
  });
  posted.Post([&] { seen.push_back(2); });
  posted.Drain();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(wake.wakes, 1) << "a change posted during the drain needs no wake of its own";

  std::promise<void> otherPosted;
  std::future<void> done = otherPosted.get_future();
  std::thread other;
  bool waited = true;
  posted.Post([&] {
    other = std::thread([&] {
      posted.Post([] {});
      otherPosted.set_value();
    });
    waited = done.wait_for(5s) != std::future_status::ready;
  });
  posted.Drain();
  other.join();  // after the drain, so that a queue that kept its lock meanwhile fails here and does not hang
  EXPECT_FALSE(waited) << "the other thread's post waited for the running change";
}

TEST(PostedChangesTest, CloseDropsWhatIsQueuedAndIgnoresLaterChanges) {
  PostedChanges posted;
  WakeCount wake;
  posted.Open(wake.Wake());
  int ran = 0;
  auto capture = std::make_shared<int>(0);
  posted.Post([&ran, capture] { ++ran; });
  // A dropped change's captures go outside the lock, even one that posts as it goes.
  struct PostsWhenDestroyed {
    PostedChanges* queue;
    ~PostsWhenDestroyed() { queue->Post([] {}); }
  };
  std::shared_ptr<PostsWhenDestroyed> poster(new PostsWhenDestroyed{&posted});
  posted.Post([poster] {});
  poster.reset();
  posted.Close();
  EXPECT_EQ(capture.use_count(), 1) << "the dropped change is gone, not kept";
  posted.Post([&ran] { ++ran; });
  EXPECT_EQ(wake.wakes, 1) << "no wake once closed";
  posted.Drain();
  EXPECT_EQ(ran, 0);
  posted.Open(wake.Wake());
  posted.Post([&ran] { ++ran; });
  posted.Drain();
  EXPECT_EQ(ran, 0) << "a closed queue stays closed";
}

// Several threads post while the UI thread drains whenever it is woken: every
// change runs once, each thread's in its order, and never more wakes than
// changes. Run under the sanitizers in CI.
TEST(PostedChangesTest, ConcurrentPostersWhileTheUiThreadDrains) {
  constexpr int THREADS = 4;
  constexpr int EACH = 2000;
  PostedChanges posted;
  std::mutex mutex;
  std::condition_variable woken;
  int pendingWakes = 0;
  int wakes = 0;
  posted.Open([&] {
    // Under the queue's lock: a short lock of our own, as a platform's loop takes.
    std::lock_guard lock(mutex);
    ++pendingWakes;
    ++wakes;
    woken.notify_one();
    return true;
  });

  std::vector<std::vector<int>> seen(THREADS);  // touched on the UI thread only
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < THREADS; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        posted.Post([&, t, i] {
          seen[static_cast<std::size_t>(t)].push_back(i);
          ++ran;
        });
        if (i % 97 == 0) std::this_thread::yield();
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ran < THREADS * EACH && std::chrono::steady_clock::now() < deadline) {
    {
      std::unique_lock lock(mutex);
      woken.wait_for(lock, 100ms, [&] { return pendingWakes > 0; });
      pendingWakes = 0;
    }
    posted.Drain();
  }
  for (std::thread& p : posters) p.join();
  posted.Drain();
  ASSERT_EQ(ran, THREADS * EACH);
  for (int t = 0; t < THREADS; ++t) {
    const std::vector<int>& s = seen[static_cast<std::size_t>(t)];
    ASSERT_EQ(s.size(), static_cast<std::size_t>(EACH));
    for (int i = 0; i < EACH; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], i) << "thread " << t;
  }
  posted.Close();  // before taking our lock: the queue calls the wake with its own held
  std::lock_guard lock(mutex);
  EXPECT_GE(wakes, 1);
  EXPECT_LE(wakes, THREADS * EACH);
}

// The bar's operations, as the common progress control does them.
TEST(ProgressModelTest, OperationsAsTheCommonProgressControl) {
  struct Case {
    const char* name;
    void (*apply)(ProgressModel&);
    int low, high, pos;
  };
  const Case CASES[] = {
      {"starts at 0 of 0..100, step 10", [](ProgressModel&) {}, 0, 100, 0},
      {"steps by the step", [](ProgressModel& m) { m.StepIt(); m.StepIt(); }, 0, 100, 20},
      {"the update's 57 steps of 1 fill 0..57",
       [](ProgressModel& m) {
         m.SetRange(0, 57);
         m.SetStep(1);
         for (int i = 0; i < 57; ++i) m.StepIt();
       },
       0, 57, 57},
      {"a step past the top starts again by what it went over",
       [](ProgressModel& m) {
         m.SetRange(0, 57);
         m.SetStep(5);
         m.SetPos(55);
         m.StepIt();
       },
       0, 57, 3},
      {"from the top, one more step of 1 wraps to 1",
       [](ProgressModel& m) {
         m.SetRange(0, 57);
         m.SetStep(1);
         m.SetPos(57);
         m.StepIt();
       },
       0, 57, 1},
      {"a position is held within the range", [](ProgressModel& m) { m.SetRange(10, 20); m.SetPos(25); }, 10, 20, 20},
      {"and below it", [](ProgressModel& m) { m.SetRange(10, 20); m.SetPos(-3); }, 10, 20, 10},
      {"a new range takes the position with it", [](ProgressModel& m) { m.SetPos(90); m.SetRange(0, 57); }, 0, 57, 57},
      {"a negative step stops at the bottom",
       [](ProgressModel& m) {
         m.SetPos(5);
         m.SetStep(-10);
         m.StepIt();
       },
       0, 100, 0},
      {"a range upside down holds its low end",
       [](ProgressModel& m) {
         m.SetRange(30, 10);
         m.SetPos(20);
         m.StepIt();
       },
       30, 10, 30},
  };
  for (const Case& c : CASES) {
    ProgressModel model;
    c.apply(model);
    EXPECT_EQ(model.low, c.low) << c.name;
    EXPECT_EQ(model.high, c.high) << c.name;
    EXPECT_EQ(model.pos, c.pos) << c.name;
  }
}

// A window's bars are each their own, and an ID that is no bar's moves nothing.
TEST(ProgressBarsTest, EachBarByItsIdAndNoneForAnotherId) {
  ProgressBars bars;
  bars.Add(1005);
  bars.Add(1006);
  ASSERT_NE(bars.SetRange(1005, 0, 57), nullptr);
  bars.SetStep(1005, 5);
  const ProgressModel* first = bars.StepIt(1005);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pos, 5);
  EXPECT_EQ(first->high, 57);
  const ProgressModel* second = bars.StepIt(1006);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pos, 10) << "the other bar keeps its own range and step";
  EXPECT_EQ(second->high, 100);
  EXPECT_EQ(bars.SetPos(1007, 3), nullptr);
  EXPECT_EQ(bars.StepIt(1007), nullptr);
  EXPECT_EQ(bars.SetRange(1007, 0, 1), nullptr);
  EXPECT_EQ(bars.SetPos(1005, 56)->pos, 56);
}

}  // namespace
}  // namespace wzk::ui
