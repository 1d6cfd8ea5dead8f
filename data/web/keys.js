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
