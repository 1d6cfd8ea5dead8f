// Two thumb pads, one a hand: the thumb's offset from a pad's centre holds
// that hand's keys, in eight directions, as the keyboard would.
'use strict';
// The knob's size, a share of the pad's (as the page's style has it).
var KNOB = 0.4;

// One pad (its element carries data-pad="left" or "right"). The thumb that
// lands on it steers it until lifted or until the layout moves the pad,
// even once it slides off the pad (the pad captures it); other fingers
// landing meanwhile are ignored.
function pad_start(element) {
  var hand = element.dataset.pad;
  var source = hand + ' pad';
  var knob = element.querySelector('.knob');
  // The steering pointer, with the pad's centre and radius where it landed.
  var thumb = null;

  // The pad's centre and radius where it is now.
  function where() {
    var box = element.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2, r: box.width / 2 };
  }

  // Shows where the thumb is (the knob, kept inside the ring) and which
  // way it pushes (the lit arrows).
  function show(x, y, directions) {
    var reach = Math.hypot(x, y), most = 1 - KNOB;
    var k = (reach > most ? most / reach : 1) * 100 / (2 * KNOB);
    knob.style.transform = 'translate(' + x * k + '%, ' + y * k + '%)';
    if (directions.length)
      element.dataset.push = directions.join(' ');
    else
      delete element.dataset.push;
  }

  // The thumb moved: its offset in radii holds the hand's keys at once.
  function steer(e) {
    if (!thumb || e.pointerId !== thumb.id)
      return;
    var x = (e.clientX - thumb.x) / thumb.r, y = (e.clientY - thumb.y) / thumb.r;
    var directions = push_directions(x, y);
    if (directions !== thumb.directions) {
      thumb.directions = directions;
      hold_keys(source, hand_keys(hand, directions));
    }
    show(x, y, directions);
  }

  // The thumb is gone (e absent: every thumb, the page lost the focus).
  function lift(e) {
    if (!thumb || (e && e.pointerId !== thumb.id))
      return;
    thumb = null;
    hold_keys(source, []);
    show(0, 0, []);
  }

  element.addEventListener('pointerdown', function (e) {
    if (thumb)
      return;
    e.preventDefault();
    thumb = where();
    thumb.id = e.pointerId;
    thumb.directions = NO_DIRECTION;
    element.setPointerCapture(e.pointerId);
    steer(e);
  });
  // pointerrawupdate comes as soon as the thumb moves, where the browser
  // holds pointermove back for the next animation frame.
  element.addEventListener('pointerrawupdate', steer);
  element.addEventListener('pointermove', steer);
  element.addEventListener('pointerup', lift);
  element.addEventListener('pointercancel', lift);
  element.addEventListener('lostpointercapture', lift);
  // The layout moved the pad from under the thumb (the screen turned, the
  // header grew): measured from where the pad is now, a thumb that stayed
  // put would push, and from where it was, a thumb moving to the pad's new
  // centre would. The thumb lets go; put down again, it steers anew.
  document.addEventListener('layout', function () {
    var now = where();
    if (thumb && (now.x !== thumb.x || now.y !== thumb.y || now.r !== thumb.r)) {
      var id = thumb.id;
      lift();
      if (element.hasPointerCapture(id))
        element.releasePointerCapture(id);
    }
  });
  return lift;
}

// Both pads; when the keyboard driver lets go of every key (the page lost
// the focus or was hidden), every thumb is let go with them, and steers
// again only once put down anew.
(function () {
  var lifts = Array.prototype.map.call(document.querySelectorAll('[data-pad]'), pad_start);
  document.addEventListener('keyslost', function () { lifts.forEach(function (lift) { lift(); }); });
}());
