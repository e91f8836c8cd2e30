// The far end of the web port's contract test (web_port_contract_test.cpp):
// one stand-in device of web/tests/fake-hid.js at a time, on the main thread.
mergeInto(LibraryManager.library, {
  $WZK_RIG__postset: 'WZK_RIG.device = null;',
  $WZK_RIG: {},

  wzk_rig_plug__deps: ['$WZK_RIG'],
  wzk_rig_plug__proxy: 'sync',
  wzk_rig_plug__sig: 'v',
  wzk_rig_plug: function() {
    WZK_RIG.device = window.__fakeHid.plug({ silent: true });
  },

  wzk_rig_send__deps: ['$WZK_RIG'],
  wzk_rig_send__proxy: 'sync',
  wzk_rig_send__sig: 'vii',
  wzk_rig_send: function(report, length) {
    var data = HEAPU8.slice(report + 1, report + 1 + length);
    window.__fakeHid.input(WZK_RIG.device, HEAPU8[report], data, function() { Module['_wzk_rig_delivered'](); });
  },

  wzk_rig_received__deps: ['$WZK_RIG'],
  wzk_rig_received__proxy: 'sync',
  wzk_rig_received__sig: 'iii',
  wzk_rig_received: function(index, report) {
    var entry = WZK_RIG.device.log[index];
    if (!entry) return -1;
    HEAPU8.set(entry.report.slice(0, 65), report);
    return entry.length;
  },

  wzk_rig_pull__deps: ['$WZK_RIG'],
  wzk_rig_pull__proxy: 'sync',
  wzk_rig_pull__sig: 'v',
  wzk_rig_pull: function() {
    if (WZK_RIG.device.connected) window.__fakeHid.unplug(WZK_RIG.device);
  },

  wzk_rig_done__proxy: 'sync',
  wzk_rig_done__sig: 'vi',
  wzk_rig_done: function(failed) { window.contractFailed = failed; },
});
