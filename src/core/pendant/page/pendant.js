'use strict';
// The Vantrel pendant: device ID and registration, job progress picture, hold-to-jog over the
// WebSocket (heartbeat every 100 ms; the server releases when they stop), the job's state pushed on
// the same WebSocket (alerts on ended and still, the last jobs), commands and custom commands
// through the server's REST interface.
(() => {
  const REST = '/datasnap/rest/TdtmdlServerMethods/';
  const BEAT_MS = 100;
  const PICTURE_MS = 1000;
  const $ = (id) => document.getElementById(id);

  // ---- device ID: a random UUID in upper case, kept in this browser --------------------------
  function randomId() {
    const b = crypto.getRandomValues(new Uint8Array(16));  // randomUUID needs https; this does not
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('').toUpperCase();
    return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
  }
  const validId = (s) => s.length > 0 && s.length <= 64 && !/^[\[;]|^ | $|[=\x00-\x1f\x7f]/.test(s);
  let deviceId = localStorage.getItem('vantrel.deviceId');
  if (!deviceId || !validId(deviceId)) {
    deviceId = randomId();
    localStorage.setItem('vantrel.deviceId', deviceId);
  }

  // ---- state line -------------------------------------------------------------------------------
  let reachable = null, authorised = null, stateNote = '';
  function showState() {
    const el = $('state');
    let text, cls = '';
    if (reachable === false) {
      text = 'Server cannot be reached — retrying…'; cls = 'bad';
    } else if (stateNote) {
      text = stateNote; cls = 'bad';
    } else if (authorised === false) {
      text = 'Device not authorised — press Register below.'; cls = 'bad';
    } else if (reachable && authorised) {
      text = socket && socket.readyState === WebSocket.OPEN ? 'Connected' : 'Connected (jog link reconnecting…)';
      cls = socket && socket.readyState === WebSocket.OPEN ? 'ok' : '';
    } else {
      text = 'Connecting…';
    }
    el.textContent = text;
    el.className = 'state ' + cls;
  }
  function note(text) {
    stateNote = text;
    showState();
    clearTimeout(note.timer);
    if (text) note.timer = setTimeout(() => note(''), 5000);
  }

  // ---- REST calls, one session per lane so a long call does not hold up the others -------------
  const sessions = {};
  async function call(lane, method, args = [], post = false) {
    const headers = {};
    if (sessions[lane]) headers.Pragma = 'dssession=' + sessions[lane];
    let url, init;
    if (post) {  // texts of any kind go in the body
      url = REST + '%22' + method + '%22';
      init = { method: 'POST', headers, body: JSON.stringify({ _parameters: args }), cache: 'no-store' };
    } else {
      url = REST + method + '/' + args.map(encodeURIComponent).join('/');
      init = { headers, cache: 'no-store' };
    }
    let res;
    try {
      res = await fetch(url, init);
    } catch (e) {
      setReachable(false);
      throw new Error('Server cannot be reached');
    }
    setReachable(true);
    const pragma = res.headers.get('Pragma') || '';
    const m = /dssession=([^,]+)/.exec(pragma);
    if (m) sessions[lane] = m[1];
    if (res.status === 403) delete sessions[lane];  // expired session: the next call makes a new one
    let body = null;
    try { body = await res.json(); } catch (e) { body = null; }
    if (!res.ok || !body || body.error !== undefined) {
      const message = (body && (body.error || body.SessionExpired)) || 'HTTP ' + res.status;
      if (message === 'Device not authorised') setAuthorised(false);
      throw new Error(message);
    }
    return body.result;
  }
  function setReachable(r) {
    if (reachable !== r) { reachable = r; showState(); }
  }
  function setAuthorised(a) {
    if (authorised !== a) {
      authorised = a;
      showState();
      if (a) { loadCustomCommands(); watchJob(); }
    }
  }

  // ---- server name -------------------------------------------------------------------------------
  async function loadName() {
    try {
      const [name] = await call('info', 'GetServerName');
      if (name) {
        $('server').textContent = name + ' — Vantrel Pendant';
        document.title = name + ' · Vantrel Pendant';
      }
    } catch (e) {
      setTimeout(loadName, 3000);
    }
  }

  // ---- job progress picture: fetched again only when its checksum changed ------------------------
  let crc = '', pictureUrl = null;
  async function pollPicture() {
    try {
      const [newCrc, bytes] = await call('picture', 'GetJobProgress', [deviceId, crc]);
      setAuthorised(true);
      if (bytes && bytes.length) {
        const url = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'image/bmp' }));
        const img = $('picture');
        img.src = url;
        img.hidden = false;
        $('pictureNote').hidden = true;
        if (pictureUrl) URL.revokeObjectURL(pictureUrl);
        pictureUrl = url;
        crc = newCrc || '';
        img.dataset.crc = crc;
      }
    } catch (e) {
      // unreachable or not authorised: shown in the state line
    }
    setTimeout(pollPicture, PICTURE_MS);  // one request in flight at a time
  }

  // ---- commands ------------------------------------------------------------------------------------
  async function run(button, method, args, post = false) {
    if (button.classList.contains('busy')) return;
    button.classList.add('busy');
    try {
      const result = await call('command', method, [deviceId, ...args], post);
      if (method === 'ToggleKeypad') note('');
      return result;
    } catch (e) {
      note(e.message);
    } finally {
      button.classList.remove('busy');
    }
  }
  for (const b of document.querySelectorAll('[data-cmd]')) {
    b.addEventListener('click', () => {
      if (b.dataset.confirm && !confirm(b.dataset.confirm)) return;
      run(b, b.dataset.cmd, []);
    });
  }

  // ---- custom commands ---------------------------------------------------------------------------
  async function loadCustomCommands() {
    let xml;
    try {
      [xml] = await call('info', 'GetCustomCommands');
    } catch (e) {
      return;
    }
    const box = $('custom');
    box.textContent = '';
    const rows = xml ? [...new DOMParser().parseFromString(xml, 'text/xml').querySelectorAll('ROWDATA > ROW')] : [];
    rows.sort((a, b) => (+a.getAttribute('Sequence') || 0) - (+b.getAttribute('Sequence') || 0));
    for (const r of rows) {
      const get = (n) => r.getAttribute(n) || '';
      const c = {
        text: get('ButtonText') || get('Command'), command: get('Command'),
        input: get('RequiresInput').toUpperCase() === 'TRUE', def: get('DefaultInput'),
        confirm: get('ConfirmCommand').toUpperCase() === 'TRUE',
      };
      const b = document.createElement('button');
      b.textContent = c.text;
      b.title = c.command;
      b.addEventListener('click', () => {
        let text = c.command;
        if (c.input) {
          const value = prompt(c.text, c.def);
          if (value === null) return;
          text += value;
        }
        if (c.confirm && !confirm(`Run "${c.text}" (${text})?`)) return;
        run(b, 'ExecuteCustomCommand', [text], true);
      });
      box.append(b);
    }
    $('customNote').hidden = rows.length > 0;
  }

  // ---- registration --------------------------------------------------------------------------------
  function showId() { $('deviceId').textContent = deviceId; }
  $('register').addEventListener('click', async () => {
    const reg = $('registration'), button = $('register'), code = $('approvalCode');
    button.disabled = true;
    reg.className = 'note';
    reg.textContent = 'Waiting for the operator to approve this device on the PC. Approve only if its box shows this code:';
    code.textContent = deviceCode(deviceId);
    code.hidden = false;
    try {
      await call('register', 'RegisterDevice', [deviceId]);
      reg.className = 'note ok';
      reg.textContent = 'Approved';
      setAuthorised(true);
    } catch (e) {
      reg.className = 'note bad';
      reg.textContent = e.message;  // "Not approved", or the server cannot be reached
      if (e.message === 'Not approved') setAuthorised(false);
    } finally {
      button.disabled = false;
      code.hidden = true;
    }
  });
  $('changeId').addEventListener('click', () => {
    $('idForm').hidden = !$('idForm').hidden;
    $('idInput').value = deviceId;
  });
  $('newId').addEventListener('click', () => { $('idInput').value = randomId(); });
  $('idForm').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const v = $('idInput').value.trim();
    if (!validId(v)) { note('A device ID must not be empty, start with [ or ;, or hold = or control characters.'); return; }
    stopJog();
    deviceId = v;
    localStorage.setItem('vantrel.deviceId', v);
    crc = '';
    authorised = null;
    $('registration').textContent = '';
    $('idForm').hidden = true;
    showId();
    showState();
  });

  // ---- hold-to-jog over the WebSocket ----------------------------------------------------------------
  let socket = null, held = null, beat = null, retry = 500;
  function connect() {
    const ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/pendant/ws');
    socket = ws;
    ws.onopen = () => { retry = 500; showState(); watchJob(); if (held) send({ jog: held.axis, id: deviceId }); };
    ws.onmessage = (ev) => {
      let m;
      try { m = JSON.parse(ev.data); } catch (e) { return; }
      if (m.job) {
        jobMessage(m);
      } else if (m.refused === 'job') {
        if (m.error === 'Device not authorised') setAuthorised(false);
      } else if (m.pressed) {
        setAuthorised(true);
        const b = document.querySelector(`[data-jog=${m.pressed}]`);
        if (b && held && held.axis === m.pressed) b.classList.add('pressed');
      } else if (m.refused) {
        note(m.error || 'Refused');
        if (m.error === 'Device not authorised') setAuthorised(false);
      } else if (m.released) {
        for (const b of document.querySelectorAll('.jog .pressed')) b.classList.remove('pressed');
        if (m.released === 'lease' && held) note('Jog stopped: the link was too slow');
      } else if (m.error) {
        note(m.error);
      }
    };
    ws.onclose = () => {
      if (socket === ws) socket = null;
      for (const b of document.querySelectorAll('.jog .pressed')) b.classList.remove('pressed');
      showState();
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 4000);
    };
  }
  function send(m) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(m));
  }
  function startJog(axis, button, source) {
    if (held) stopJog();
    held = { axis, button, source };
    button.classList.add('down');
    send({ jog: axis, id: deviceId });
    beat = setInterval(() => send({ jog: axis, id: deviceId }), BEAT_MS);
  }
  function stopJog() {
    if (!held) return;
    clearInterval(beat);
    beat = null;
    held.button.classList.remove('down', 'pressed');
    held = null;
    send({ stop: true });
  }
  for (const b of document.querySelectorAll('[data-jog]')) {
    b.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0) return;
      ev.preventDefault();
      try { b.setPointerCapture(ev.pointerId); } catch (e) { /* synthetic pointers */ }
      startJog(b.dataset.jog, b, 'pointer');
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      b.addEventListener(type, () => { if (held && held.button === b && held.source === 'pointer') stopJog(); });
    }
    b.addEventListener('contextmenu', (ev) => ev.preventDefault());
  }
  // the page sends the release; the server's lease is the backstop
  window.addEventListener('blur', stopJog);
  window.addEventListener('pagehide', stopJog);
  document.addEventListener('visibilitychange', () => { if (document.hidden) stopJog(); });

  // ---- job state, pushed on the WebSocket to an approved device; alerts on ended and still ------
  const clockText = (s) => {
    s = Math.max(0, Math.floor(s || 0));
    return `${Math.floor(s / 3600)}:${String(Math.floor(s / 60) % 60).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
  };
  const durationText = (s) => {
    s = Math.max(0, Math.floor(s || 0));
    if (s < 60) return s + ' s';
    const min = Math.floor(s / 60);
    if (min < 60) return min + ' min';
    return Math.floor(min / 60) + ' h' + (min % 60 ? ' ' + (min % 60) + ' min' : '');
  };
  const hourMinute = (t) => (typeof t === 'string' && /^\d{4}-\d\d-\d\dT\d\d:\d\d/.test(t) ? t.slice(11, 16) : '');
  function jobLine(j) {
    switch (j.state) {
      case 'running': return 'Running ' + clockText(j.elapsed);
      case 'still': return 'Still for ' + durationText(j.for);
      case 'ended': {
        const at = hourMinute(j.lastEnd);
        return 'Ended' + (at ? ' ' + at : '') + ' after ' + durationText(j.lastDuration);
      }
      default: return 'No job';
    }
  }
  let jobState = null, touched = false, audio = null, noNotificationSaid = false;
  function beep() {
    if (!touched) return;  // browsers let a page sound only after it has been touched
    try {
      audio = audio || new (window.AudioContext || window.webkitAudioContext)();
      const osc = audio.createOscillator(), gain = audio.createGain();
      osc.frequency.value = 880;
      gain.gain.value = 0.2;
      osc.connect(gain).connect(audio.destination);
      osc.start();
      osc.stop(audio.currentTime + 0.4);
    } catch (e) { /* no sound here */ }
  }
  function notifyBrowser(title, text) {
    if (!window.isSecureContext || !('Notification' in window)) {
      if (!noNotificationSaid) {
        noNotificationSaid = true;
        const n = $('jobNote');
        n.textContent = 'No phone notifications: browsers allow them only on a secure (https) page, and this page is plain http. Alerts show here while the page is open.';
        n.hidden = false;
      }
      return;
    }
    if (Notification.permission === 'granted') {
      try { new Notification(title, { body: text, tag: 'vantrel-job', icon: '/pendant/icon-192.png' }); } catch (e) { /* some browsers need a service worker */ }
    }
  }
  function alertJob(j) {
    const title = j.state === 'ended' ? 'Job ended' : 'Job not moving';
    const text = jobLine(j);
    $('jobBannerText').textContent = title + ' — ' + text;
    $('jobBanner').dataset.state = j.state;
    $('jobBanner').hidden = false;
    if (navigator.vibrate) navigator.vibrate(j.state === 'ended' ? [300, 150, 300] : [600]);
    beep();
    notifyBrowser(title, text);
  }
  function showJobs(jobs) {
    const list = $('jobList');
    list.textContent = '';
    for (const r of (Array.isArray(jobs) ? jobs : []).slice(0, 5)) {
      const li = document.createElement('li');
      const day = typeof r.start === 'string' ? r.start.slice(0, 10) : '';
      li.textContent = `${day} ${hourMinute(r.start)}–${hourMinute(r.end)}, ${durationText(r.duration)}` +
        (r.still > 0 ? ` (still ${durationText(r.still)})` : '');
      list.append(li);
    }
    $('jobListNote').hidden = list.children.length > 0;
  }
  function jobMessage(m) {
    const j = m.job;
    if (!j || typeof j.state !== 'string') return;
    const line = $('jobLine');
    line.textContent = jobLine(j);
    line.dataset.state = j.state;
    showJobs(m.jobs);
    // the state found when the page opens is no event; a change to ended or still is
    if (jobState !== null && j.state !== jobState && (j.state === 'ended' || j.state === 'still')) alertJob(j);
    if (j.state === 'running') $('jobBanner').hidden = true;
    jobState = j.state;
  }
  function watchJob() { if (authorised) send({ watch: 'job', id: deviceId }); }
  $('jobBannerClose').addEventListener('click', () => { $('jobBanner').hidden = true; });
  document.addEventListener('pointerdown', () => {
    if (touched) return;
    touched = true;
    if (window.isSecureContext && 'Notification' in window && Notification.permission === 'default') {
      try { Notification.requestPermission(); } catch (e) { /* no notifications here */ }
    }
  }, { capture: true });

  // ---- keyboard on a desktop: each jog button's key (data-key) jogs while held; Esc, Ctrl+Enter, Ctrl+Space ----
  const keyJog = {};
  for (const b of document.querySelectorAll('[data-jog]')) keyJog[b.dataset.key] = b.dataset.jog;
  const typing = (ev) => ev.target instanceof HTMLInputElement;
  document.addEventListener('keydown', (ev) => {
    if (typing(ev)) return;
    const axis = keyJog[ev.key];
    if (axis) {
      ev.preventDefault();
      if (!ev.repeat && !(held && held.axis === axis)) startJog(axis, document.querySelector(`[data-jog=${axis}]`), ev.key);
      return;
    }
    const cmd = ev.key === 'Escape' ? 'Escape' : ev.ctrlKey && ev.key === 'Enter' ? 'PressEnter'
      : ev.ctrlKey && ev.key === ' ' ? 'PressSpaceBar' : null;
    if (cmd) {
      ev.preventDefault();
      const b = document.querySelector(`[data-cmd=${cmd}]`);
      run(b, cmd, []);
    }
  });
  document.addEventListener('keyup', (ev) => { if (held && held.source === ev.key) stopJog(); });

  showId();
  showState();
  connect();
  loadName();
  pollPicture();
})();
