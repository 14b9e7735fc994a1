/** The rules of a printer setting typed or chosen on an Android host. */

export const DEFAULT_PORT = 9100;
export const MIN_PORT = 9100;
export const MAX_PORT = 9109;
/** The select's value of the network option. */
export const NETWORK = '__network__';

export type PrinterChoice =
  | { kind: 'none' }
  | { kind: 'network'; ip: string; port: string }
  | { kind: 'device'; name: string };

export function choiceOf(printer: string | null | undefined): PrinterChoice {
  if (!printer) return { kind: 'none' };
  const network = /^tcp:\/\/([^:/]+)(?::(\d+))?$/.exec(printer);
  if (network) return { kind: 'network', ip: network[1]!, port: network[2] ?? String(DEFAULT_PORT) };
  return { kind: 'device', name: printer };
}

export function octets(text: string): [number, number, number, number] | null {
  const parts = text.trim().split('.');
  if (parts.length !== 4) return null;
  const values: number[] = [];
  for (const part of parts) {
    if (!/^(0|[1-9]\d{0,2})$/.test(part)) return null;
    const value = Number(part);
    if (value > 255) return null;
    values.push(value);
  }
  return values as [number, number, number, number];
}

/** A private or link-local IPv4 address: where a café's network printer can be. */
export function isLanAddress(text: string): boolean {
  const parts = octets(text);
  if (!parts) return false;
  const [a, b] = parts;
  return a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) || (a === 169 && b === 254);
}

export function networkPrinterName(ip: string, port: string): string | null {
  const portText = port.trim();
  if (!/^\d*$/.test(portText)) return null;
  const portNumber = portText === '' ? DEFAULT_PORT : Number(portText);
  if (portNumber < MIN_PORT || portNumber > MAX_PORT) return null;
  if (!isLanAddress(ip)) return null;
  return `tcp://${ip.trim()}:${portNumber}`;
}

export function isUnderTest(name: string): boolean {
  return name.startsWith('bt://') || name.startsWith('usb://');
}
