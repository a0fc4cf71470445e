'use strict';
// The approval code of a device ID, as the server derives it (core/base/DeviceCode): the ID's UTF-8
// bytes with ASCII letters in lower case, FNV-1a (32 bits), the MurmurHash3 finaliser, then the top
// 20 bits as four characters of Crockford's base 32.
function deviceCode(id) {
  const ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
  let h = 2166136261;
  for (let b of new TextEncoder().encode(id)) {
    if (b >= 0x41 && b <= 0x5a) b += 0x20;
    h = Math.imul(h ^ b, 16777619) >>> 0;
  }
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b) >>> 0;
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  h ^= h >>> 16;
  h >>>= 0;
  let code = '';
  for (let i = 0; i < 4; i++) code += ALPHABET[(h >>> (27 - 5 * i)) & 31];
  return code;
}
