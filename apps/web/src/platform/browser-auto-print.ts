// The browser's one automatic print per receipt, remembered across reloads in local
// storage. Storage is best effort: unreadable counts as empty, a failed write still
// lets this caller print.

export const AUTO_PRINTED_KEY = 'tovrel_auto_printed_receipts';
const KEEP = 50;

function readClaimed(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(AUTO_PRINTED_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export function claimAutoPrint(receiptId: string): boolean {
  const claimed = readClaimed();
  if (claimed.includes(receiptId)) return false;
  try {
    localStorage.setItem(AUTO_PRINTED_KEY, JSON.stringify([...claimed, receiptId].slice(-KEEP)));
  } catch {
    // Kept for this page only.
  }
  return true;
}
