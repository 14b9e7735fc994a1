// Written by scripts/make-brand.mjs: the mark's shapes on its 128-unit canvas.
export const MARK = {
  "body": "M18 50H86V72A32 32 0 0 1 54 104H50A32 32 0 0 1 18 72ZM86 58H93A15 15 0 0 1 93 88H84V79H93A6 6 0 0 0 93 67H86ZM12 110H100V118H12Z",
  "bodyCompact": "M16 48H88V72A34 34 0 0 1 54 106H50A34 34 0 0 1 16 72ZM88 56H96A17 17 0 0 1 96 90H86Z",
  "pixelA": {
    "x": 34,
    "y": 26,
    "size": 16
  },
  "pixelB": {
    "x": 58,
    "y": 10,
    "size": 14
  }
} as const;
