// The game's place on the page: the canvas, the cover that says why the
// game is not playing, and the Module that the game's script reads.
'use strict';
var stage = {
  canvas: document.getElementById('canvas'),
  cover: document.getElementById('cover'),
  message: document.getElementById('message'),
  again: document.getElementById('again'),
  ended: false,
};

function cover(text, again) {
  stage.message.textContent = text;
  stage.again.hidden = !again;
  stage.cover.hidden = false;
}

// The game ended or cannot run: say so for good. Only a game that ended
// as it should can be played again.
function end(text, again) {
  if (stage.ended)
    return;
  stage.ended = true;
  cover(text, again);
  // The one thing left to do, where the keyboard and a screen reader are.
  if (again)
    stage.again.focus();
}

// Keys go to the page only while it has the focus; say so while it has not.
function watch_focus() {
  if (stage.ended)
    return;
  if (document.hasFocus())
    stage.cover.hidden = true;
  else
    cover(touch_screen() ? 'Tap to play' : 'Click to play', false);
}

var Module = {
  canvas: stage.canvas,
  report: function (text) { stage.failure = text; },
  onExit: function (status) {
    if (status === 0)
      end('The game has ended.', true);
    else
      end(stage.failure || 'The game stopped with status ' + status + '.', false);
  },
  onAbort: function (what) {
    end('The game stopped: ' + (what || 'an internal error') + '.', false);
  },
  print: function (text) { console.log(text); },
  printErr: function (text) { console.error(text); },
};

window.addEventListener('focus', watch_focus);
window.addEventListener('blur', watch_focus);
stage.cover.addEventListener('click', function () { window.focus(); watch_focus(); });
stage.again.addEventListener('click', function () { location.reload(); });
// A long press on the game opens no menu.
document.getElementById('play').addEventListener('contextmenu', function (e) { e.preventDefault(); });
// A touch on the play area is the game's, and the browser is told so as it
// lands: until a page claims a touch, Chromium holds the page's timers back
// (the game's frames among them) for up to 100 ms to see whether it starts
// a scroll. The cover's taps stay clicks. A touch the browser sends as one
// that cannot be cancelled (it has taken it for a gesture of its own) is
// left alone.
document.getElementById('play').addEventListener('touchstart', function (e) {
  if (e.cancelable && !stage.cover.contains(e.target))
    e.preventDefault();
}, { passive: false });
if (typeof WebAssembly !== 'object')
  end('This browser cannot run the game: it has no WebAssembly.', false);
else if (!stage.canvas.getContext || !stage.canvas.getContext('2d'))
  end('This browser cannot run the game: it cannot draw on a canvas.', false);
else
  watch_focus();
