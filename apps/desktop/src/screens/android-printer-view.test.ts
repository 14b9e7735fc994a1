import { describe, expect, it } from 'vitest';
import { choiceOf, isLanAddress, isUnderTest, networkPrinterName } from './android-printer-view';

describe('choiceOf', () => {
  it.each([
    [null, { kind: 'none' }],
    ['', { kind: 'none' }],
    ['tcp://192.168.1.50:9105', { kind: 'network', ip: '192.168.1.50', port: '9105' }],
    ['tcp://192.168.1.50', { kind: 'network', ip: '192.168.1.50', port: '9100' }],
    ['tcp://printer.local', { kind: 'network', ip: 'printer.local', port: '9100' }],
    ['bt://00:11:22', { kind: 'device', name: 'bt://00:11:22' }],
    ['tcp://a/b', { kind: 'device', name: 'tcp://a/b' }],
  ])('%s', (setting, choice) => {
    expect(choiceOf(setting)).toEqual(choice);
  });
});

describe('isLanAddress', () => {
  it.each(['10.0.0.7', '172.16.0.1', '172.31.255.254', '169.254.10.20', '192.168.1.50', ' 192.168.1.50 '])('accepts %s', (address) => {
    expect(isLanAddress(address)).toBe(true);
  });
  it.each(['8.8.8.8', '0.0.0.1', '172.32.0.1', '192.168.01.5', '010.0.0.5', '192.168.1', '256.1.1.1', '192.168.1.1.1', ''])('refuses %s', (address) => {
    expect(isLanAddress(address)).toBe(false);
  });
});

describe('networkPrinterName', () => {
  it.each([
    ['192.168.1.50', '', 'tcp://192.168.1.50:9100'],
    ['192.168.1.50', ' 9109 ', 'tcp://192.168.1.50:9109'],
    ['192.168.1.50', '09100', 'tcp://192.168.1.50:9100'],
    [' 10.0.0.7 ', '9100', 'tcp://10.0.0.7:9100'],
    ['192.168.1.50', '9110', null],
    ['192.168.1.50', '9099', null],
    ['192.168.1.50', '+9100', null],
    ['192.168.1.50', '9100.0', null],
    ['192.168.1.50', '91 00', null],
    ['192.168.1.50', '91a0', null],
    ['printer.local', '9100', null],
    ['', '9100', null],
  ])('%s port %s', (ip, port, expected) => {
    expect(networkPrinterName(ip, port)).toBe(expected);
  });
});

it('marks Bluetooth and USB printers as under test', () => {
  expect(['bt://x', 'usb://y', 'Kitchen', 'tcp://10.0.0.7:9100'].map(isUnderTest)).toEqual([true, true, false, false]);
});
