// The main-thread half of the web page's HID bus (device/hid_bus_web.cpp):
// WebHID calls, made on the main thread for the program, directly or for a
// worker thread. Devices and open ports are known to the program by small
// numbers that this script hands out.
mergeInto(LibraryManager.library, {
  // Made when the script starts: the library keeps only the plain values of
  // an object written here.
  $WZK_HID__postset: 'WZK_HID.init();',
  $WZK_HID: {
    init: function() {
      WZK_HID.devices = new Map();  // page id -> HIDDevice
      WZK_HID.ids = new Map();      // HIDDevice -> page id
      WZK_HID.ports = new Map();    // port id -> {device, listener}
      WZK_HID.listed = [];          // page ids of the last listing, in the browser's order
      WZK_HID.nextId = 1;
      WZK_HID.watching = false;
      WZK_HID.refusedText = '';   // what to say while an open is refused; '' for nothing
      WZK_HID.refusedDevice = null;
    },
    // The page's line under the program's notice, for the device the browser
    // would not open (null: none now).
    refused: function(device) {
      WZK_HID.refusedDevice = device;
      var line = document.getElementById('wzk-access');
      if (!line || !WZK_HID.refusedText) return;
      line.textContent = device ? WZK_HID.refusedText : '';
      line.hidden = !device;
    },
    idOf: function(device) {
      var id = WZK_HID.ids.get(device);
      if (id === undefined) {
        id = WZK_HID.nextId++;
        WZK_HID.ids.set(device, id);
        WZK_HID.devices.set(id, device);
      }
      return id;
    },
    complete: function(token, result) { Module['_wzk_webhid_complete'](token, result); },
    // A test page carries the stand-in image: a real controller written with
    // it would be broken, so such a page never lists a real device, nor
    // looks when one comes or goes.
    unseen: function(device) {
      return document.body.dataset.simulatedOnly !== 'false' && typeof HIDDevice !== 'undefined' &&
             device instanceof HIDDevice;
    },
    // A granted device plugged in: the program searches at once. Unplugged:
    // the device's open ports fail their reads and writes at once, the device
    // object is forgotten (a replugged device comes back as a new one), and
    // the program's keep-alive, failing, clears the window.
    watch: function() {
      if (WZK_HID.watching) return;
      WZK_HID.watching = true;
      navigator.hid.addEventListener('connect', function(event) {
        if (!WZK_HID.unseen(event.device)) Module['_wzk_webhid_event'](1);
      });
      navigator.hid.addEventListener('disconnect', function(event) {
        if (event.device === WZK_HID.refusedDevice) WZK_HID.refused(null);
        WZK_HID.ports.forEach(function(port, portId) {
          if (port.device === event.device) Module['_wzk_webhid_gone'](portId);
        });
        var id = WZK_HID.ids.get(event.device);
        if (id !== undefined) {
          WZK_HID.ids.delete(event.device);
          WZK_HID.devices.delete(id);
        }
        if (!WZK_HID.unseen(event.device)) Module['_wzk_webhid_event'](0);
      });
    },
  },

  wzk_webhid_refused_notice__deps: ['$WZK_HID'],
  wzk_webhid_refused_notice__proxy: 'sync',
  wzk_webhid_refused_notice__sig: 'vii',
  wzk_webhid_refused_notice: function(onLinux, elsewhere) {
    var platform = navigator.userAgentData ? navigator.userAgentData.platform : navigator.platform;
    WZK_HID.refusedText = UTF8ToString(/linux/i.test(platform || '') ? onLinux : elsewhere);
  },

  wzk_webhid_watch__deps: ['$WZK_HID'],
  wzk_webhid_watch__proxy: 'sync',
  wzk_webhid_watch__sig: 'i',
  wzk_webhid_watch: function() {
    if (!navigator.hid) return 0;
    WZK_HID.watch();
    return 1;
  },

  wzk_webhid_list__deps: ['$WZK_HID'],
  wzk_webhid_list__proxy: 'async',
  wzk_webhid_list__sig: 'vi',
  wzk_webhid_list: function(token) {
    if (!navigator.hid) { WZK_HID.complete(token, 0); return; }
    WZK_HID.watch();
    navigator.hid.getDevices().then(function(devices) {
      devices = devices.filter(function(device) { return !WZK_HID.unseen(device); });
      WZK_HID.listed = devices.map(WZK_HID.idOf);
      WZK_HID.complete(token, WZK_HID.listed.length);
    }, function() {
      WZK_HID.listed = [];
      WZK_HID.complete(token, 0);
    });
  },

  wzk_webhid_listed__deps: ['$WZK_HID'],
  wzk_webhid_listed__proxy: 'sync',
  wzk_webhid_listed__sig: 'ii',
  wzk_webhid_listed: function(index) {
    return index < WZK_HID.listed.length ? WZK_HID.listed[index] : -1;
  },

  wzk_webhid_open__deps: ['$WZK_HID', 'malloc', 'free'],
  wzk_webhid_open__proxy: 'async',
  wzk_webhid_open__sig: 'vii',
  wzk_webhid_open: function(deviceId, token) {
    var device = WZK_HID.devices.get(deviceId);
    if (!device) { WZK_HID.complete(token, 0); return; }
    // The device stays open for the page's other ports and later ones: a
    // close and an open at once would race in the browser.
    var opened = device.opened ? Promise.resolve() : device.open();
    opened.then(function() {
      var portId = WZK_HID.nextId++;
      var listener = function(event) {
        // The report as the device made it, of whatever length: the program
        // makes it its 65-byte report (device/webhid_input.h).
        var bytes = new Uint8Array(event.data.buffer, event.data.byteOffset, event.data.byteLength);
        var buffer = _malloc(Math.max(bytes.length, 1));
        if (!buffer) return;
        HEAPU8.set(bytes, buffer);
        Module['_wzk_webhid_input'](portId, event.reportId & 0xFF, buffer, bytes.length);
        _free(buffer);
      };
      device.addEventListener('inputreport', listener);
      WZK_HID.ports.set(portId, {device: device, listener: listener});
      WZK_HID.refused(null);
      WZK_HID.complete(token, portId);
    }, function() {
      // Granted but not opened: on Linux the browser lacks the rights to the
      // controller's node, as the window would.
      WZK_HID.refused(device);
      WZK_HID.complete(token, 0);
    });
  },

  wzk_webhid_port_ids__deps: ['$WZK_HID'],
  wzk_webhid_port_ids__proxy: 'sync',
  wzk_webhid_port_ids__sig: 'ii',
  wzk_webhid_port_ids: function(portId) {
    var port = WZK_HID.ports.get(portId);
    return port ? (port.device.vendorId << 16 | port.device.productId) : 0;
  },

  wzk_webhid_send__deps: ['$WZK_HID', 'free'],
  wzk_webhid_send__proxy: 'async',
  wzk_webhid_send__sig: 'viii',
  wzk_webhid_send: function(portId, report, token) {
    // A copy: the browser may not be handed a view of shared memory.
    var data = HEAPU8.slice(report + 1, report + 65);
    var reportId = HEAPU8[report];
    _free(report);
    var port = WZK_HID.ports.get(portId);
    if (!port) { WZK_HID.complete(token, 0); return; }
    var sent;
    try {
      sent = port.device.sendReport(reportId, data);
    } catch (e) {
      WZK_HID.complete(token, 0);
      return;
    }
    sent.then(function() { WZK_HID.complete(token, 1); },
              function() { WZK_HID.complete(token, 0); });
  },

  wzk_webhid_close__deps: ['$WZK_HID'],
  wzk_webhid_close__proxy: 'async',
  wzk_webhid_close__sig: 'vi',
  wzk_webhid_close: function(portId) {
    var port = WZK_HID.ports.get(portId);
    if (!port) return;
    port.device.removeEventListener('inputreport', port.listener);
    WZK_HID.ports.delete(portId);
  },
});
