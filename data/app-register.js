// Served from a web host, the page hands itself to the worker beside it for offline play and updates; opened as a file, it asks for nothing.
'use strict';
if (/^https?:$/.test(location.protocol) && 'serviceWorker' in navigator)
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('service-worker.js').catch(function (e) {
      console.warn('juggle will not play offline: ' + e.message);
    });
  });
