// The main-thread half of device/web_wait.cpp. The program that runs on the
// page's main thread is entered through WebAssembly.promising, and its one
// wait, wzk_main_wait, is a WebAssembly.Suspending import: while it waits,
// its stack is set aside and the browser runs the page.
mergeInto(LibraryManager.library, {
  $WZK_WAIT__postset: 'WZK_WAIT.init();',
  $WZK_WAIT: {
    init: function() {
      WZK_WAIT.wakers = new Map();  // address -> what ends the wait on it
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
  },

  wzk_main_wait__deps: ['$WZK_WAIT'],
  wzk_main_wait: function(count, seen, limitMs) {
    var waited = Atomics.waitAsync(HEAP32, count >> 2, seen, limitMs < 0 ? Infinity : limitMs);
    if (!waited.async) return Promise.resolve();
    return new Promise(function(resolve) {
      WZK_WAIT.wakers.set(count, resolve);
      waited.value.then(resolve);
    }).then(function() { WZK_WAIT.wakers.delete(count); });
  },

  wzk_main_wake__deps: ['$WZK_WAIT'],
  wzk_main_wake: function(count) {
    var wake = WZK_WAIT.wakers.get(count);
    if (wake) wake();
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
