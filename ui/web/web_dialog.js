// The main-thread half of the dialog layer on the page (web_dialog_window.cpp):
// builds the windows from the template's controls, changes them, and sends
// the user's clicks and keys back to the program's UI thread.
mergeInto(LibraryManager.library, {
  // Made when the script starts: the library keeps only the plain values of
  // an object written here.
  $WZK_UI__postset: 'WZK_UI.init();',
  $WZK_UI: {
    init: function() {
      WZK_UI.windows = new Map();  // handle -> the window's elements and state
      WZK_UI.metrics = new Map();  // font -> {cx, cy}: the dialog base units
      WZK_UI.keysWatched = false;
      WZK_UI.fills = null;  // the worker that draws the bars' fills, once a bar is made
      WZK_UI.nextBar = 1;
    },
    // Control kinds, as ui/dialog_template.h numbers them.
    PUSH_BUTTON: 0, DEFAULT_PUSH_BUTTON: 1, GROUP_BOX: 2, LABEL: 3, EDIT: 4, PROGRESS_BAR: 5, ICON: 6,
    // Input kinds, as web_platform.h numbers them.
    COMMAND: 1, SYS_COMMAND: 2, CANCEL: 4, MESSAGE_DONE: 5,
    fontCss: function(name, points) {
      // The template's font first; the desktops' look-alikes after it.
      return points + 'pt "' + name + '", "Microsoft Sans Serif", Tahoma, "Liberation Sans", Arial, sans-serif';
    },
    // As Windows does for a dialog font: the average width of the 52 letters
    // and the font's height make 4 and 8 dialog units.
    baseUnits: function(font) {
      var known = WZK_UI.metrics.get(font);
      if (known) return known;
      var context = document.createElement('canvas').getContext('2d');
      context.font = font;
      var letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
      var m = context.measureText(letters);
      var cx = Math.round(m.width / 52);
      var cy = Math.round((m.fontBoundingBoxAscent || 0) + (m.fontBoundingBoxDescent || 0));
      if (!cy) cy = Math.round(parseFloat(font) * 96 / 72 * 1.2);
      known = {cx: cx, cy: cy};
      WZK_UI.metrics.set(font, known);
      return known;
    },
    // A bar's fill is a canvas that progress-worker.js draws, so that a step
    // of the bar is no frame of the page's own: the updater's reports are
    // sent and answered on this thread, and a frame rendered here for each
    // block (its style, paint and commit) held the next answer up. Drawn on
    // the page, the update took 1.033 and 1.019 of a bare client's time (the
    // two servers, medians of three rounds on cores kept for the browser)
    // where with the worker it took 1.016 and 1.008, faster in every round
    // (docs/performance.md, 2026-12-18).
    // Every browser that runs the updater hands a canvas to a worker; one
    // that cannot shows the bar's state to assistive technology only.
    makeFill: function(bar, width, height) {
      var canvas = bar.firstChild;
      var scale = window.devicePixelRatio || 1;
      canvas.width = Math.max(Math.round(width * scale), 1);
      canvas.height = Math.max(Math.round(height * scale), 1);
      bar.wzkFill = {number: WZK_UI.nextBar++, shown: -1};
      if (typeof canvas.transferControlToOffscreen !== 'function') return;
      if (!WZK_UI.fills) WZK_UI.fills = new Worker('progress-worker.js');
      var offscreen = canvas.transferControlToOffscreen();
      WZK_UI.fills.postMessage({bar: bar.wzkFill.number, canvas: offscreen, fill: 0}, [offscreen]);
    },
    setFill: function(bar, fill) {
      var f = bar.wzkFill;
      if (f.shown === fill || !WZK_UI.fills) return;
      f.shown = fill;
      WZK_UI.fills.postMessage({bar: f.number, fill: fill});
    },
    send: function(handle, kind, value, shift) {
      Module['_wzk_ui_input'](handle, kind, value, shift ? 1 : 0);
    },
    elementId: function(handle, id) { return 'wzk-' + handle + '-' + id; },
    watchKeys: function() {
      if (WZK_UI.keysWatched) return;
      WZK_UI.keysWatched = true;
      // F1 opens the About box of the window in front, as a desktop's help key.
      document.addEventListener('keydown', function(event) {
        if (event.key !== 'F1') return;
        event.preventDefault();
        var front = null;
        WZK_UI.windows.forEach(function(w) { if (w.aboutCommand !== undefined && w.shown) front = w; });
        if (front && !document.querySelector('dialog[open]'))
          WZK_UI.send(front.handle, WZK_UI.SYS_COMMAND, front.aboutCommand, event.shiftKey);
      });
    },
  },

  wzk_ui_create__deps: ['$WZK_UI'],
  wzk_ui_create__proxy: 'sync',
  wzk_ui_create__sig: 'viiiiiii',
  wzk_ui_create: function(handle, owner, caption, fontName, fontPoints, width, height) {
    WZK_UI.watchKeys();
    var font = WZK_UI.fontCss(UTF8ToString(fontName), fontPoints);
    var units = WZK_UI.baseUnits(font);
    var frame = document.createElement(owner ? 'dialog' : 'section');
    frame.className = 'wzk-window' + (owner ? ' wzk-owned' : '');
    var title = document.createElement('div');
    title.className = 'wzk-caption';
    title.id = 'wzk-caption-' + handle;
    title.textContent = UTF8ToString(caption);
    frame.setAttribute('aria-labelledby', title.id);
    var client = document.createElement('div');
    client.className = 'wzk-client';
    client.style.font = font;
    client.style.width = Math.round(width * units.cx / 4) + 'px';
    client.style.height = Math.round(height * units.cy / 8) + 'px';
    frame.appendChild(title);
    frame.appendChild(client);
    frame.hidden = true;
    var w = {handle: handle, frame: frame, client: client, units: units, controls: new Map(),
             owner: owner, lastLabel: null, groups: [], bars: [], shown: false};
    if (owner) {
      // Esc on a modal box is the box's own Cancel.
      frame.addEventListener('cancel', function(event) {
        event.preventDefault();
        WZK_UI.send(handle, WZK_UI.CANCEL, 0, false);
      });
      document.body.appendChild(frame);
    } else {
      (document.getElementById('wzk-desktop') || document.body).appendChild(frame);
    }
    WZK_UI.windows.set(handle, w);
  },

  wzk_ui_control__deps: ['$WZK_UI'],
  wzk_ui_control__proxy: 'sync',
  wzk_ui_control__sig: 'viiiiiiiii',
  wzk_ui_control: function(handle, kind, id, textPtr, x, y, width, height, flags) {
    var w = WZK_UI.windows.get(handle);
    var text = UTF8ToString(textPtr);
    var disabled = (flags & 1) !== 0, readOnly = (flags & 2) !== 0, border = (flags & 4) !== 0,
        center = (flags & 8) !== 0, tabStop = (flags & 16) !== 0;
    var element;
    switch (kind) {
      case WZK_UI.PUSH_BUTTON:
      case WZK_UI.DEFAULT_PUSH_BUTTON:
        element = document.createElement('button');
        element.type = 'button';
        element.textContent = text;
        if (kind === WZK_UI.DEFAULT_PUSH_BUTTON) {
          element.className = 'wzk-default';
          element.autofocus = true;
        }
        element.addEventListener('click', function(event) {
          WZK_UI.send(handle, WZK_UI.COMMAND, id, event.shiftKey);
        });
        break;
      case WZK_UI.GROUP_BOX:
        element = document.createElement('fieldset');
        var legend = document.createElement('legend');
        legend.textContent = text;
        element.appendChild(legend);
        w.groups.push(element);
        break;
      case WZK_UI.LABEL:
        element = document.createElement('label');
        element.textContent = text;
        element.id = 'wzk-' + handle + '-label-' + w.client.children.length;
        w.lastLabel = element;
        break;
      case WZK_UI.EDIT:
        element = document.createElement('input');
        element.type = 'text';
        element.value = text;
        element.readOnly = readOnly;
        if (!border) element.classList.add('wzk-borderless');
        if (center) element.style.textAlign = 'center';
        // A label just before an edit in the template names it.
        if (w.lastLabel) w.lastLabel.htmlFor = WZK_UI.elementId(handle, id);
        break;
      case WZK_UI.PROGRESS_BAR:
        // Drawn as the desktop's bar, on a canvas (makeFill), and named to
        // assistive technology as one.
        element = document.createElement('div');
        element.className = 'wzk-progress';
        element.setAttribute('role', 'progressbar');
        element.setAttribute('aria-valuemin', '0');
        element.setAttribute('aria-valuemax', '100');
        element.setAttribute('aria-valuenow', '0');
        element.appendChild(document.createElement('canvas'));
        w.bars.push(element);
        break;
      case WZK_UI.ICON:
        element = document.createElement('img');
        element.src = 'icon.png';
        element.alt = '';
        break;
    }
    if (kind !== WZK_UI.LABEL) w.lastLabel = null;
    element.classList.add('wzk-control');
    element.style.left = Math.round(x * w.units.cx / 4) + 'px';
    element.style.top = Math.round(y * w.units.cy / 8) + 'px';
    element.style.width = Math.round(width * w.units.cx / 4) + 'px';
    element.style.height = Math.round(height * w.units.cy / 8) + 'px';
    if (kind === WZK_UI.ICON) element.style.width = element.style.height = '32px';  // the large icon at its own size
    if (kind === WZK_UI.PROGRESS_BAR)  // inside its border of 1 pixel
      WZK_UI.makeFill(element, Math.round(width * w.units.cx / 4) - 2, Math.round(height * w.units.cy / 8) - 2);
    if (id >= 0) element.id = WZK_UI.elementId(handle, id);
    if (element.tagName === 'BUTTON' || element.tagName === 'INPUT') {
      element.disabled = disabled;
      element.tabIndex = tabStop ? 0 : -1;
    }
    w.controls.set(id, element);
    w.client.appendChild(element);
  },

  wzk_ui_show__deps: ['$WZK_UI'],
  wzk_ui_show__proxy: 'sync',
  wzk_ui_show__sig: 'vi',
  wzk_ui_show: function(handle) {
    var w = WZK_UI.windows.get(handle);
    // A bar is named by the group box around it.
    w.bars.forEach(function(bar) {
      var b = {x: parseInt(bar.style.left, 10), y: parseInt(bar.style.top, 10)};
      w.groups.forEach(function(group) {
        var gx = parseInt(group.style.left, 10), gy = parseInt(group.style.top, 10);
        if (b.x >= gx && b.y >= gy && b.x < gx + parseInt(group.style.width, 10) &&
            b.y < gy + parseInt(group.style.height, 10))
          bar.setAttribute('aria-label', group.firstChild.textContent);
      });
    });
    w.frame.hidden = false;
    w.shown = true;
    if (w.owner) w.frame.showModal();
    if (typeof Module['onWindowShown'] === 'function') Module['onWindowShown'](w.frame);
  },

  wzk_ui_destroy__deps: ['$WZK_UI'],
  wzk_ui_destroy__proxy: 'sync',
  wzk_ui_destroy__sig: 'vi',
  wzk_ui_destroy: function(handle) {
    var w = WZK_UI.windows.get(handle);
    if (!w) return;
    if (w.owner && w.frame.open) w.frame.close();
    w.frame.remove();
    WZK_UI.windows.delete(handle);
  },

  wzk_ui_set_text__deps: ['$WZK_UI'],
  wzk_ui_set_text__proxy: 'sync',
  wzk_ui_set_text__sig: 'viii',
  wzk_ui_set_text: function(handle, id, textPtr) {
    var w = WZK_UI.windows.get(handle);
    var element = w && w.controls.get(id);
    if (!element) return;
    var text = UTF8ToString(textPtr);
    if (element.tagName === 'INPUT') element.value = text;
    else if (element.tagName === 'FIELDSET') element.firstChild.textContent = text;
    else element.textContent = text;
  },

  wzk_ui_enable__deps: ['$WZK_UI'],
  wzk_ui_enable__proxy: 'async',
  wzk_ui_enable__sig: 'viii',
  wzk_ui_enable: function(handle, id, enabled) {
    var w = WZK_UI.windows.get(handle);
    var element = w && w.controls.get(id);
    if (element && 'disabled' in element) element.disabled = !enabled;
  },

  wzk_ui_progress__deps: ['$WZK_UI'],
  wzk_ui_progress__proxy: 'async',
  wzk_ui_progress__sig: 'viiiii',
  wzk_ui_progress: function(handle, id, low, high, pos) {
    var w = WZK_UI.windows.get(handle);
    var bar = w && w.controls.get(id);
    if (!bar) return;
    // The updater steps its bar between a block's last answer and the next
    // block's first report, on the thread where both are. The step is shown
    // once the program waits again, as a microtask: after that report has
    // gone, and still before the browser runs anything else or renders. Its
    // attributes and its fill are then no part of the time from an answer to
    // the next report. In the order the program made them, all of them.
    queueMicrotask(function() {
      // Counted from 0 for assistive technology: a range that starts
      // elsewhere is shifted. None of these attributes is styled, so none of
      // them makes the page render again.
      var range = Math.max(high - low, 1), value = Math.min(Math.max(pos - low, 0), range);
      bar.setAttribute('aria-valuemax', String(range));
      bar.setAttribute('aria-valuenow', String(value));
      // TRANSLATORS: the progress bar's position as a screen reader says it: steps done, of all steps.
      var of = typeof wzkTr === 'function' ? wzkTr('%d of %d') : '%d of %d';
      bar.setAttribute('aria-valuetext', of.replace('%d', String(pos - low)).replace('%d', String(high - low)));
      WZK_UI.setFill(bar, value / range);
    });
  },

  wzk_ui_wait_cursor__proxy: 'async',
  wzk_ui_wait_cursor__sig: 'vi',
  wzk_ui_wait_cursor: function(on) {
    document.documentElement.classList.toggle('wzk-busy', on !== 0);
  },

  wzk_ui_message__deps: ['$WZK_UI'],
  wzk_ui_message__proxy: 'sync',
  wzk_ui_message__sig: 'viiii',
  wzk_ui_message: function(handle, number, textPtr, captionPtr) {
    var box = document.createElement('dialog');
    box.className = 'wzk-window wzk-message';
    var title = document.createElement('div');
    title.className = 'wzk-caption';
    title.id = 'wzk-message-caption-' + handle + '-' + number;
    title.textContent = UTF8ToString(captionPtr);
    box.setAttribute('aria-labelledby', title.id);
    var body = document.createElement('div');
    body.className = 'wzk-message-body';
    var text = document.createElement('p');
    text.id = 'wzk-message-text-' + handle + '-' + number;
    text.textContent = UTF8ToString(textPtr);
    box.setAttribute('aria-describedby', text.id);
    var ok = document.createElement('button');
    ok.type = 'button';
    ok.textContent = typeof wzkTr === 'function' ? wzkTr('OK') : 'OK';
    ok.className = 'wzk-default';
    ok.autofocus = true;
    body.appendChild(text);
    body.appendChild(ok);
    box.appendChild(title);
    box.appendChild(body);
    var done = false;
    var dismiss = function() {
      if (done) return;
      done = true;
      if (box.open) box.close();
      box.remove();
      WZK_UI.send(handle, WZK_UI.MESSAGE_DONE, number, false);
    };
    ok.addEventListener('click', dismiss);
    box.addEventListener('cancel', function(event) { event.preventDefault(); dismiss(); });
    document.body.appendChild(box);
    box.showModal();
  },

  wzk_ui_notice__proxy: 'sync',
  wzk_ui_notice__sig: 'vi',
  wzk_ui_notice: function(textPtr) {
    var notice = document.getElementById('wzk-notice');
    if (!notice) return;
    var text = UTF8ToString(textPtr);
    notice.textContent = text;
    notice.hidden = text.length === 0;
  },

  wzk_ui_about__deps: ['$WZK_UI'],
  wzk_ui_about__proxy: 'sync',
  wzk_ui_about__sig: 'viii',
  wzk_ui_about: function(handle, command, textPtr) {
    var w = WZK_UI.windows.get(handle);
    var text = UTF8ToString(textPtr);
    var link = document.createElement('a');
    link.href = '#';
    link.className = 'wzk-about';
    // "&About." : the ampersand marks the access key, as in a menu.
    var at = text.indexOf('&');
    if (at >= 0 && at + 1 < text.length) link.accessKey = text.charAt(at + 1).toLowerCase();
    link.textContent = text.replace('&', '');
    link.addEventListener('click', function(event) {
      event.preventDefault();
      WZK_UI.send(handle, WZK_UI.SYS_COMMAND, command, event.shiftKey);
    });
    w.aboutCommand = command;
    var links = document.getElementById('wzk-links') || w.frame;
    links.appendChild(link);
  },
});
