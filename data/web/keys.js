// The hands' keys, and how a push in a direction becomes them: every way to
// play (thumb pads, gamepads) holds the very keys the keyboard would.
'use strict';
var HAND_KEYS = {
  left: { up: 'KeyW', left: 'KeyA', down: 'KeyS', right: 'KeyD' },
  right: { up: 'KeyI', left: 'KeyJ', down: 'KeyK', right: 'KeyL' },
};

// A push this short (a share of the full reach: a pad's radius, a stick's
// travel) steers nothing, so a thumb at rest or a stick's drift is still.
var DEAD_ZONE = 0.3;

// Eight directions, 45 degrees each, counter-clockwise from the right.
var DIRECTIONS = [['right'], ['up', 'right'], ['up'], ['up', 'left'],
  ['left'], ['down', 'left'], ['down'], ['down', 'right']];
var NO_DIRECTION = [];

// The directions of a push by (x, y), x to the right and y down, in shares
// of the full reach: one of eight, or none inside the dead zone. So a pair's
// two keys are never pushed at once.
function push_directions(x, y) {
  if (!(Math.hypot(x, y) >= DEAD_ZONE))
    return NO_DIRECTION;
  var sector = Math.round(Math.atan2(-y, x) / (Math.PI / 4));
  return DIRECTIONS[(sector + DIRECTIONS.length) % DIRECTIONS.length];
}

// The hand's keys for these directions.
function hand_keys(hand, directions) {
  return directions.map(function (d) { return HAND_KEYS[hand][d]; });
}

// The source (a pad, the gamepads) now holds exactly these keys, among the
// keys every other source holds (the keyboard driver's Module.holdKeys).
// Before the game takes keys, and after it ended, nothing is held.
function hold_keys(source, codes) {
  if (Module.holdKeys)
    Module.holdKeys(source, codes);
}

// The game reads only the hands' keys and Esc: the browser keeps every
// other key's meaning while it runs (Tab moves the focus, Enter and Space
// press a focused button). The keyboard driver reads this list as the
// game takes the keyboard.
Module.programKeys = Object.keys(HAND_KEYS).reduce(function (codes, hand) {
  return codes.concat(Object.keys(HAND_KEYS[hand]).map(function (d) { return HAND_KEYS[hand][d]; }));
}, ['Escape']);

// The header names the keys by what the player's own keyboard prints in
// their places, where the browser tells its layout; elsewhere by their
// places on a US keyboard, saying so. Read again as the page gets the
// focus back, since the player may have changed the layout meanwhile.
function name_keys() {
  if (!navigator.keyboard || !navigator.keyboard.getLayoutMap)
    return;
  navigator.keyboard.getLayoutMap().then(function (layout) {
    var keys = document.querySelectorAll('kbd[data-code]');
    var names = Array.prototype.map.call(keys, function (kbd) { return layout.get(kbd.dataset.code); });
    // A layout that leaves a key out is no layout to name keys by.
    if (!names.every(function (name) { return name && name.trim(); }))
      return;
    names.forEach(function (name, i) { keys[i].textContent = name.toUpperCase(); });
    document.getElementById('by-place').hidden = true;
  }).catch(function (e) {
    // Refused (a page in a frame, a policy): the places on a US keyboard stay.
    console.log('keyboard layout: ' + e.message);
  });
}

name_keys();
window.addEventListener('focus', name_keys);
