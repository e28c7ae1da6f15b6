// The status line: a message that stands a while, then gives way. The pass
// rate beside it is the frame loop's (loop.js).
'use strict';

(window.tq20Parts = window.tq20Parts || {}).status = function (page) {
  const messageTimeoutMs = 6000;
  const statusMessage = page.byId('status-message');
  let messageTimer = 0;

  page.showStatus = function (text, problem) {
    statusMessage.textContent = text;
    statusMessage.classList.toggle('problem', Boolean(problem));
    window.clearTimeout(messageTimer);
    messageTimer = window.setTimeout(() => {
      statusMessage.textContent = '';
      statusMessage.classList.remove('problem');
    }, messageTimeoutMs);
  };

  // What the page says before the instrument is first on; On says the rest.
  page.readyText = 'Ready: press On.';
  page.clearReady = function () {
    if (statusMessage.textContent !== page.readyText) return;
    window.clearTimeout(messageTimer);
    statusMessage.textContent = '';
  };
};
