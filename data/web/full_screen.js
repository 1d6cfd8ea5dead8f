// On a touch screen, a button puts the page in full screen, turned to
// landscape where the browser allows it; leaving full screen changes
// nothing else.
'use strict';
(function () {
  var button = document.getElementById('full');
  var root = document.documentElement;
  if (!touch_screen() || !document.fullscreenEnabled || !root.requestFullscreen)
    return;
  button.hidden = false;
  button.addEventListener('click', function () {
    root.requestFullscreen({ navigationUI: 'hide' }).then(function () {
      if (screen.orientation && screen.orientation.lock)
        return screen.orientation.lock('landscape');
      return null;
    }).catch(function (e) {
      // Most browsers lock the orientation only for installed apps, some
      // refuse full screen: the page plays as it is.
      console.log('full screen: ' + e.message);
    });
  });
  document.addEventListener('fullscreenchange', function () {
    button.hidden = !!document.fullscreenElement;
  });
}());
