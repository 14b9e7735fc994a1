// Standard base64 (RFC 4648, "=" padding) of raw bytes: the device's public key and its signatures.
export function encodeBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}
