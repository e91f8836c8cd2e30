// Starts the page: says so if this browser cannot run it, makes the page
// cross-origin isolated through its service worker where the web host does
// not send the headers itself, and then loads the program. The program's
// script and its integrity are named on the page's <body>.
'use strict';
var Module = {
  // The window is on the page: a mark for whoever times the page's start.
  onWindowShown: function() {
    performance.mark('wzk-window-shown');
    document.body.dataset.windowShown = 'yes';
    if (Module.afterWindowShown) Module.afterWindowShown();
  },
};
// The owner's language: the first of the browser's languages that one of the
// catalogs (catalogs.js) serves, or English. The page says which on its
// <html lang>, where the program reads it for its own texts.
var WZK_CATALOG = (function() {
  var names = Object.keys(typeof WZK_CATALOGS === 'object' ? WZK_CATALOGS : {});
  var wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
  for (var i = 0; i < wanted.length; ++i) {
    var parts = String(wanted[i]).split(/[-_]/);
    var language = parts[0].toLowerCase();
    if (language === 'en') break;  // English first: the source texts
    var script = '', region = '';
    for (var j = 1; j < parts.length; ++j) {
      if (parts[j].length === 4 && !script && !region) script = parts[j].toLowerCase();
      else if ((parts[j].length === 2 || parts[j].length === 3) && !region) region = parts[j].toUpperCase();
    }
    if (language === 'zh')  // two scripts: the script decides, else the region does
      region = script === 'hant' || (!script && /^(TW|HK|MO)$/.test(region)) ? 'TW' : 'CN';
    var found = names.indexOf(language + '_' + region) >= 0 ? language + '_' + region :
                names.indexOf(language) >= 0 ? language :
                names.filter(function(name) { return name.indexOf(language + '_') === 0; })[0];
    if (found) {
      document.documentElement.lang = found.replace('_', '-');
      return WZK_CATALOGS[found];
    }
  }
  document.documentElement.lang = 'en';
  return {};
})();
function wzkTr(text) {
  return Object.prototype.hasOwnProperty.call(WZK_CATALOG, text) ? WZK_CATALOG[text] : text;
}
(function() {
  // The page's own texts, written in English into the page by the build.
  document.title = wzkTr(document.title);
  var intro = document.querySelector('.wzk-intro');
  if (intro) intro.textContent = wzkTr(intro.textContent);
  var notice = document.getElementById('wzk-notice');
  if (notice && notice.textContent) notice.textContent = wzkTr(notice.textContent);
  var connectButton = document.getElementById('wzk-connect');
  if (connectButton) connectButton.textContent = wzkTr('Connect a controller…');
  var links = document.getElementById('wzk-links');
  if (links) links.setAttribute('aria-label', wzkTr('More'));
  var version = document.getElementById('wzk-version');
  if (version) version.textContent = wzkTr('Page version %s').replace('%s', version.dataset.version);
})();
(function() {
  var body = document.body;
  var needsHid = body.dataset.page === 'updater';
  var unsupported = document.getElementById('wzk-unsupported');
  // Set for the one reload on a first visit: if the page is still not
  // isolated after it, reloading again would not help.
  var RELOADED = 'wzk-reloaded-for-isolation';

  function refuse(text) {
    unsupported.textContent = text;
    unsupported.hidden = false;
    body.dataset.refused = 'yes';
  }
  function isolated() {
    return self.crossOriginIsolated === true && typeof SharedArrayBuffer !== 'undefined';
  }
  function idle() {
    return !document.documentElement.classList.contains('wzk-busy') && !document.querySelector('dialog[open]');
  }

  if (!self.isSecureContext) {
    refuse(wzkTr('This page must be opened over https:// (or from this computer, as http://localhost/): ' +
           'the browser offers WebHID and service workers to secure pages only.'));
    return;
  }
  if (needsHid && !('hid' in navigator)) {
    refuse(wzkTr('This page reaches the controller through WebHID, which only Chromium-based browsers ' +
           'offer: Google Chrome, Microsoft Edge or Opera, on a desktop computer (Windows, macOS, ' +
           'Linux or ChromeOS). Firefox and Safari do not have it. Please open this page in one of those.'));
    return;
  }

  // The updater's program runs on this thread and waits there by setting
  // its stack aside, which browsers can do from 2025 on.
  if (body.dataset.mainThread === 'yes' &&
      (typeof WebAssembly.Suspending !== 'function' || typeof Atomics.waitAsync !== 'function')) {
    refuse(wzkTr('This browser is too old for this page: please update it (Google Chrome or Microsoft Edge ' +
           '137 or later, or a recent Opera).'));
    return;
  }

  var workers = 'serviceWorker' in navigator ? navigator.serviceWorker : null;
  var controlled = workers !== null && workers.controller !== null;
  var noWorkers = wzkTr('This page keeps its files with a service worker, which lets it run from any web host ' +
      'and without a network, but this browser window does not allow service workers (a private or guest ' +
      'window does not, nor a browser set to keep no data for this site). Please open the page in a normal ' +
      'window, or allow this site to keep data; or serve the page with the headers ' +
      '"Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp".');

  if (workers !== null) {
    // A newer version of the site that takes over this page is shown by
    // reloading, though never while a run writes the flash or a box waits for
    // an answer: then at the next visit. On a first visit the one reload makes
    // the page isolated instead.
    workers.addEventListener('controllerchange', function() {
      if (!controlled) {
        controlled = true;
        if (isolated()) return;  // served with the headers already: nothing changes
        if (sessionStorage.getItem(RELOADED)) {
          refuse(noWorkers);
          return;
        }
        sessionStorage.setItem(RELOADED, 'yes');
        location.reload();
        return;
      }
      var wait = setInterval(function() {
        if (!idle()) return;
        clearInterval(wait);
        location.reload();
      }, 500);
    });
    var keep = function() {
      workers.register('service-worker.js', {updateViaCache: 'none'}).then(function(registration) {
        if (!registration) throw new Error('no service worker');  // as good as refused
        // A first visit whose worker cannot keep the files (the network gone
        // meanwhile) has nothing to run on.
        var installing = registration.installing;
        if (installing === null || controlled || isolated()) return;
        installing.addEventListener('statechange', function() {
          if (installing.state === 'redundant' && !controlled)
            refuse(wzkTr('This page could not keep its files for use without a network. Please reload it.'));
        });
      }).catch(function() {
        if (!isolated()) refuse(noWorkers);
      });
    };
    // A page its host isolates runs at once and keeps its files once its
    // window is up; any other waits for its service worker.
    if (isolated())
      Module.afterWindowShown = keep;
    else
      keep();
  }

  if (!isolated()) {
    // Uncontrolled, the page waits for its service worker, which reloads it.
    if (workers === null || controlled) refuse(noWorkers);
    return;
  }
  sessionStorage.removeItem(RELOADED);

  if (needsHid) {
    var connect = document.getElementById('wzk-connect');
    connect.hidden = false;
    // The browser shows only the devices the user grants; the window finds
    // a granted controller by itself within a second, and again after a replug.
    // The IDs are the build's model's, written into the page by configure.
    var filter = {vendorId: Number(body.dataset.vendorId), productId: Number(body.dataset.productId)};
    connect.addEventListener('click', function() {
      navigator.hid.requestDevice({filters: [filter]}).catch(function() {});
    });
  }
  // Leaving the page while the flash is being written would cut the run
  // short: the browser asks first, as the window refuses to close meanwhile.
  addEventListener('beforeunload', function(event) {
    if (!document.documentElement.classList.contains('wzk-busy')) return;
    event.preventDefault();
    event.returnValue = '';
  });
  var script = document.createElement('script');
  script.src = body.dataset.program;
  script.integrity = body.dataset.programIntegrity;
  body.appendChild(script);
})();
