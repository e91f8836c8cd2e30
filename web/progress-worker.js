// Draws the fill of the window's progress bars (ui/web/web_dialog.js), each
// on a canvas handed over by the page. A step of a bar drawn here reaches the
// screen without the page's main thread, where the updater's reports are
// sent and answered: a bar drawn on the page would make every step a frame
// of the page, rendered on that thread while the next answer waits.
'use strict';
var bars = new Map();  // the page's number for a bar -> its canvas's 2D context
self.onmessage = function(event) {
  var message = event.data;
  if (message.canvas) {
    var context = message.canvas.getContext('2d');
    context.fillStyle = '#06b025';
    bars.set(message.bar, context);
  }
  var bar = bars.get(message.bar);
  if (!bar) return;
  var canvas = bar.canvas;
  bar.clearRect(0, 0, canvas.width, canvas.height);
  // To the nearest whole pixel, as the bar's edge always was.
  bar.fillRect(0, 0, Math.round(canvas.width * Math.min(Math.max(message.fill, 0), 1)), canvas.height);
};
