// The page fits any screen: the canvas as large as the room the header and
// the thumb pads leave, in 4:3, and the pads beside it or below it, never on it.
'use strict';
var GAME_W = 640, GAME_H = 480;
// The play area's outline, outside the canvas.
var EDGE = 1;
// Around each pad. A pad is a share of the screen's shorter side, as large
// as a thumb can sweep and no larger.
var PAD_GAP = 12;
var PAD_SHARE = 0.36, PAD_MIN = 96, PAD_MAX = 200;

// A screen that takes touches gets thumb pads (phones, tablets, touch laptops).
function touch_screen() {
  return navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
}

// The largest 4:3 size inside width x height: whole factors of 640x480,
// crisp, when that fits; otherwise any size that fits, down to phones.
function game_size(width, height) {
  var k = Math.floor(Math.min(width / GAME_W, height / GAME_H));
  if (k >= 1)
    return { w: GAME_W * k, h: GAME_H * k };
  var unit = Math.max(1, Math.floor(Math.min(width / 4, height / 3)));
  return { w: 4 * unit, h: 3 * unit };
}

function place(element, x, y, w, h) {
  element.style.left = Math.round(x) + 'px';
  element.style.top = Math.round(y) + 'px';
  element.style.width = Math.round(w) + 'px';
  element.style.height = Math.round(h) + 'px';
}

// Where the canvas and the pads go in a play area of width x height: the
// pads beside the canvas or below it, whichever leaves the larger canvas.
function arrange(width, height, pads) {
  if (!pads) {
    var alone = game_size(width - 2 * EDGE, height - 2 * EDGE);
    return { game: { x: (width - alone.w) / 2, y: (height - alone.h) / 2, w: alone.w, h: alone.h } };
  }
  var screen_side = Math.min(window.innerWidth, window.innerHeight);
  var pad = Math.min(PAD_MAX, Math.max(PAD_MIN, Math.round(screen_side * PAD_SHARE)));
  var beside = game_size(width - 2 * (pad + 2 * PAD_GAP), height - 2 * EDGE);
  var below = game_size(width - 2 * EDGE, height - pad - 2 * PAD_GAP - EDGE);
  var size, side;
  if (beside.w >= below.w) {
    // In landscape: each pad in the middle of the room at its side.
    side = (width - beside.w) / 2;
    size = Math.max(0, Math.min(PAD_MAX, side - 2 * PAD_GAP, height - 2 * PAD_GAP));
    return {
      game: { x: side, y: (height - beside.h) / 2, w: beside.w, h: beside.h },
      left: { x: (side - size) / 2, y: (height - size) / 2, size: size },
      right: { x: width - side + (side - size) / 2, y: (height - size) / 2, size: size },
    };
  }
  // In portrait: the canvas at the top, the pads in the corners below, low
  // down where the thumbs are.
  var room = height - below.h - EDGE;
  size = Math.max(0, Math.min(PAD_MAX, room - 2 * PAD_GAP, width / 2 - 2 * PAD_GAP));
  var y = height - size - Math.max(PAD_GAP, (room - size) / 4);
  return {
    game: { x: (width - below.w) / 2, y: EDGE, w: below.w, h: below.h },
    left: { x: PAD_GAP, y: y, size: size },
    right: { x: width - PAD_GAP - size, y: y, size: size },
  };
}

// Lays the page out for the window as it is now.
function fit() {
  var play = document.getElementById('play');
  var spots = arrange(play.clientWidth, play.clientHeight, touch_screen());
  place(document.getElementById('stage'), spots.game.x, spots.game.y, spots.game.w, spots.game.h);
  ['left', 'right'].forEach(function (hand) {
    var spot = spots[hand];
    if (spot)
      place(document.querySelector('[data-pad="' + hand + '"]'), spot.x, spot.y, spot.size, spot.size);
  });
  // For whatever rests on what may have moved (a thumb on its pad).
  document.dispatchEvent(new Event('layout'));
}

document.documentElement.classList.toggle('touch', touch_screen());
window.addEventListener('resize', fit);
// The header's height changes with what it names (a gamepad plugged in,
// the full-screen button): the play area follows.
if (window.ResizeObserver)
  new ResizeObserver(fit).observe(document.getElementById('play'));
fit();
