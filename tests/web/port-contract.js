// Loads the contract program named by ?program= and keeps what it prints.
window.contractOutput = [];
var Module = {
  print: function(text) { window.contractOutput.push(text); },
  printErr: function(text) {
    window.contractOutput.push(text);
    // The runtime's own words when the program ends before the suite does.
    if (/^(Aborted\(|the program failed)/.test(text)) window.contractStopped = text;
  },
};
window.addEventListener('error', function(event) { window.contractStopped = String(event.message); });
var program = new URLSearchParams(location.search).get('program');
if (/^[a-z_]+$/.test(program || '')) {
  var script = document.createElement('script');
  script.src = program + '.js';
  script.onerror = function() { window.contractStopped = 'no such program: ' + program; };
  document.body.appendChild(script);
}
