// The main-thread half of device/web_wait.cpp. The program that runs on the
// page's main thread is entered through WebAssembly.promising, and its one
// wait, wzk_main_wait, is a WebAssembly.Suspending import: while it waits,
// its stack is set aside and the browser runs the page.
mergeInto(LibraryManager.library, {
  $WZK_WAIT__postset: 'WZK_WAIT.init();',
  $WZK_WAIT: {
    init: function() {
      // address -> {watching: whether another thread's notify would reach us,
      //             wake: what ends the wait under way, until: when its time
      //             limit runs out (performance.now()), timer and timerAt: the
      //             browser timer set for a limit, and when it fires}
      WZK_WAIT.points = new Map();
      if (ENVIRONMENT_IS_PTHREAD || typeof WebAssembly.Suspending !== 'function') return;
      // The program is instantiated here, so that its wait can be made the
      // import that suspends it.
      Module['instantiateWasm'] = function(info, receiveInstance) {
        for (var module in info) {
          for (var name in info[module]) {
            if (info[module][name] === _wzk_main_wait)
              info[module][name] = new WebAssembly.Suspending(_wzk_main_wait);
          }
        }
        fetch(wasmBinaryFile, {credentials: 'same-origin'}).then(function(response) {
          var spare = response.clone();
          return WebAssembly.instantiateStreaming(response, info).catch(function() {
            // A host that names the file's type otherwise: from its bytes.
            return spare.arrayBuffer().then(function(bytes) { return WebAssembly.instantiate(bytes, info); });
          });
        }).then(function(result) { receiveInstance(result.instance, result.module); },
                function(reason) { abort(reason); });
        return {};
      };
    },
    wake: function(point) {
      var wake = point.wake;
      if (!wake) return;
      point.wake = null;
      point.until = Infinity;
      wake();
    },
    // The waits' limits are long (a report's answer, a reply) and almost
    // never run out, and a browser timer set and cleared for each wait costs
    // more than the rest of the wait. So a timer set for one wait stays, and a
    // later wait whose limit is later uses it: when it fires, a wait whose
    // limit has run out ends, and one that has time left sets it again.
    limit: function(point, ms) {
      var now = performance.now();
      point.until = now + ms;
      if (point.timer !== null && point.timerAt <= point.until) return;
      if (point.timer !== null) clearTimeout(point.timer);
      point.timerAt = point.until;
      point.timer = setTimeout(function() {
        point.timer = null;
        if (!point.wake || point.until === Infinity) return;
        var left = point.until - performance.now();
        if (left <= 0) WZK_WAIT.wake(point);
        else WZK_WAIT.limit(point, left);
      }, ms);
    },
  },

  // Most waits here are ended by this thread itself (a report's answer, an
  // input report, a click), at once through wzk_main_wake; only a notify from
  // another thread needs Atomics.waitAsync. One such watch per address stays
  // in place from wait to wait until a notify ends it, and carries no time
  // limit: a watch per wait, each with its limit, would leave one browser
  // timer task per wait to run out later, among the reports' own tasks.
  wzk_main_wait__deps: ['$WZK_WAIT'],
  wzk_main_wait: function(count, seen, limitMs) {
    var point = WZK_WAIT.points.get(count);
    if (!point) {
      point = {watching: false, wake: null, until: Infinity, timer: null, timerAt: 0};
      WZK_WAIT.points.set(count, point);
    }
    if (!point.watching) {
      var waited = Atomics.waitAsync(HEAP32, count >> 2, seen);
      if (!waited.async) return Promise.resolve();  // notified since `seen` was read
      point.watching = true;
      waited.value.then(function() {
        point.watching = false;
        WZK_WAIT.wake(point);
      });
    } else if (Atomics.load(HEAP32, count >> 2) !== seen) {
      return Promise.resolve();
    }
    if (limitMs >= 0) WZK_WAIT.limit(point, limitMs);
    return new Promise(function(resolve) { point.wake = resolve; });
  },

  wzk_main_wake__deps: ['$WZK_WAIT'],
  wzk_main_wake: function(count) {
    var point = WZK_WAIT.points.get(count);
    if (point) WZK_WAIT.wake(point);
  },

  wzk_main_start__deps: ['$WZK_WAIT'],
  wzk_main_start: function(program) {
    // From a task of its own: the program's stack is then the only one of
    // ours on the thread whenever it waits.
    setTimeout(function() {
      WebAssembly.promising(wasmTable.get(program))().catch(function(e) { err('the program failed: ' + e); });
    }, 0);
  },
});
