// Gamepads steer the hands: the left stick and the D-pad the left one, the
// right stick and the four face buttons the right one, by the standard
// mapping, through the same held keys as the keyboard.
'use strict';
var GAMEPAD = {
  // The standard mapping's axes of each stick (x, y; y down) and buttons.
  sticks: { left: [0, 1], right: [2, 3] },
  buttons: {
    left: { up: 12, down: 13, left: 14, right: 15 },
    right: { up: 3, left: 2, down: 0, right: 1 },
  },
  // No pad is read before one has said it is there.
  seen: false,
  // The keys the pads held at the last look, as one string.
  held: '',
};

// Adds the keys a standard pad holds to codes.
function gamepad_keys(pad, codes) {
  ['left', 'right'].forEach(function (hand) {
    var stick = GAMEPAD.sticks[hand], buttons = GAMEPAD.buttons[hand];
    hand_keys(hand, push_directions(pad.axes[stick[0]], pad.axes[stick[1]])).forEach(function (code) {
      codes.push(code);
    });
    Object.keys(buttons).forEach(function (direction) {
      var button = pad.buttons[buttons[direction]];
      if (button && button.pressed)
        codes.push(HAND_KEYS[hand][direction]);
    });
  });
}

// Reads every connected pad once, as the game wakes for a frame (the
// keyboard driver calls it at each rest). A pad unplugged holds nothing,
// and no pad holds anything while the page has not the focus, as no key
// of the keyboard does.
function read_gamepads() {
  if (!GAMEPAD.seen)
    return;
  var pads = document.hasFocus() ? navigator.getGamepads() : [], codes = [];
  for (var i = 0; i < pads.length; i++)
    if (pads[i] && pads[i].connected && pads[i].mapping === 'standard')
      gamepad_keys(pads[i], codes);
  var held = codes.sort().join(' ');
  if (held !== GAMEPAD.held) {
    GAMEPAD.held = held;
    hold_keys('gamepads', codes);
  }
}

// The header names the pad's controls while one is plugged in.
function gamepads_changed() {
  var pads = navigator.getGamepads();
  var any = Array.prototype.some.call(pads, function (pad) { return pad && pad.connected; });
  GAMEPAD.seen = GAMEPAD.seen || any;
  document.documentElement.classList.toggle('gamepad', any);
}

if (navigator.getGamepads) {
  Module.pollInput = read_gamepads;
  // The driver let go of every key (the page lost the focus or was hidden):
  // a stick still held holds its keys again at the next look, whether or
  // not it moved meanwhile.
  document.addEventListener('keyslost', function () { GAMEPAD.held = ''; });
  window.addEventListener('gamepadconnected', gamepads_changed);
  window.addEventListener('gamepaddisconnected', gamepads_changed);
}
