'use strict';
// The pendant's addresses on this computer, each with its QR code (qrcode-generator).
(async () => {
  const port = location.port ? ':' + location.port : '';
  let addresses = [];
  try {
    const res = await fetch('/pendant/addresses', { cache: 'no-store' });
    addresses = (await res.json()).addresses || [];
  } catch (e) { /* the page's own address below */ }
  const urls = addresses.map((a) => `http://${a}${port}/pendant/`);
  const here = `${location.protocol}//${location.host}/pendant/`;
  if (!/^(localhost|127\.|\[::1\])/.test(location.hostname) && !urls.includes(here)) urls.unshift(here);
  const box = document.getElementById('codes');
  for (const url of urls) {
    const qr = qrcode(0, 'M');
    qr.addData(url);
    qr.make();
    const fig = document.createElement('figure');
    const img = document.createElement('img');
    img.src = qr.createDataURL(6, 2);
    img.alt = 'QR code of ' + url;
    const cap = document.createElement('figcaption');
    cap.textContent = url;
    fig.append(img, cap);
    box.append(fig);
  }
  document.getElementById('none').hidden = urls.length > 0;
})();
