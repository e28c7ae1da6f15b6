// Links: a screen as an address whose fragment holds a short script, opened
// when the page loads or the fragment changes, and made from the session by
// Make Link. An embedded page keeps its embedding in the links it makes.
'use strict';

// Embedded: only the instrument and its keys, from before the instrument
// loads. The address also names a script to play (player.js).
(window.tq20Parts = window.tq20Parts || {}).embedding = function (page) {
  page.search = new URLSearchParams(window.location.search);
  if (page.search.has('embed') || /(^|&)embed(&|$)/.test(window.location.hash.slice(1))) {
    document.body.classList.add('embed');
  }
  page.embedded = document.body.classList.contains('embed');
  // The embedded view has no status line or player: what went wrong with
  // its link stands over the instrument until a link plays.
  const problem = page.byId('embed-problem');
  page.showEmbedProblem = function (text) {
    problem.textContent = text;
    problem.hidden = text === '';
  };
};

window.tq20Parts.links = function (page) {
  const api = page.api;
  const byId = page.byId;
  const showStatus = page.showStatus;

  // A link: the fragment's script runs at once, in slices.
  page.openFragment = function () {
    const fragment = window.location.hash.slice(1);
    if (fragment === '') return;
    const result = page.withText(fragment, (text) => api.fragment(text));
    if (result & 4) {
      const text = 'The link was not opened: ' + page.readText(api.playMessage()) + '.';
      page.showPlay(text, true);
      showStatus(text, true);
      return;
    }
    if (!(result & 2)) return;
    page.loadScript({ name: 'the link', subject: 'The link', fragment, paced: false, findPicture: page.noPicture });
  };
  window.addEventListener('hashchange', page.openFragment);

  const linkRow = byId('link-row');
  const linkField = byId('link-field');
  byId('make-link').addEventListener('click', () => {
    const fragment = page.readText(api.sessionLink());
    if (fragment === '') {
      showStatus('The session is too long for a link; save it as a script instead.', true);
      return;
    }
    const embedded = document.body.classList.contains('embed') ? 'embed&' : '';
    const url = window.location.href.split('#')[0] + '#' + embedded + fragment;
    // Not a new history entry, and no hashchange: the page already shows it.
    window.history.replaceState(null, '', url);
    linkRow.hidden = false;
    linkField.value = url;
    const note = api.sessionRestored()
      ? ' The instrument restored kept settings, which the link cannot carry.' : '';
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(url).then(() => showStatus('Link copied.' + note, note !== ''),
        () => showStatus('Link in the address bar.' + note, note !== ''));
    } else {
      showStatus('Link in the address bar.' + note, note !== '');
    }
  });
};
