// Loads the contract program named by ?program= and keeps what it prints.
window.contractOutput = [];
var Module = {
  print: function(text) { window.contractOutput.push(text); },
  printErr: function(text) { window.contractOutput.push(text); },
};
var program = new URLSearchParams(location.search).get('program');
if (/^[a-z_]+$/.test(program || '')) {
  var script = document.createElement('script');
  script.src = program + '.js';
  document.body.appendChild(script);
}
