// A tiny deterministic rasteriser: filled shapes on an RGB canvas, drawn at a higher resolution and
// box-filtered down, which gives smooth edges without any platform graphics library.

export type Rgb = readonly [number, number, number];

export class Canvas {
  readonly width: number;
  readonly height: number;
  private readonly pixels: Float32Array;

  // size: the output size; scale: samples per output pixel along each axis.
  constructor(readonly size: number, readonly scale: number) {
    this.width = size * scale;
    this.height = size * scale;
    this.pixels = new Float32Array(this.width * this.height * 3);
  }

  fill(color: Rgb): void {
    for (let i = 0; i < this.width * this.height; i += 1) this.put(i, color, 1);
  }

  private put(index: number, color: Rgb, alpha: number): void {
    const o = index * 3;
    const p = this.pixels;
    p[o] = p[o]! + (color[0] - p[o]!) * alpha;
    p[o + 1] = p[o + 1]! + (color[1] - p[o + 1]!) * alpha;
    p[o + 2] = p[o + 2]! + (color[2] - p[o + 2]!) * alpha;
  }

  // Paints every sample inside [x0, x1] x [y0, y1] (output coordinates) for which inside() holds.
  shape(x0: number, y0: number, x1: number, y1: number, color: Rgb, inside: (x: number, y: number) => boolean, alpha = 1): void {
    const s = this.scale;
    const left = Math.max(0, Math.floor(x0 * s));
    const right = Math.min(this.width - 1, Math.ceil(x1 * s));
    const top = Math.max(0, Math.floor(y0 * s));
    const bottom = Math.min(this.height - 1, Math.ceil(y1 * s));
    for (let py = top; py <= bottom; py += 1) {
      const y = (py + 0.5) / s;
      for (let px = left; px <= right; px += 1) {
        if (inside((px + 0.5) / s, y)) this.put(py * this.width + px, color, alpha);
      }
    }
  }

  // The output image as binary PPM (P6).
  toPpm(): Buffer {
    const { size, scale } = this;
    const header = Buffer.from(`P6\n${size} ${size}\n255\n`, 'ascii');
    const body = Buffer.alloc(size * size * 3);
    const area = scale * scale;
    for (let y = 0; y < size; y += 1) {
      for (let x = 0; x < size; x += 1) {
        for (let c = 0; c < 3; c += 1) {
          let sum = 0;
          for (let dy = 0; dy < scale; dy += 1) {
            const row = (y * scale + dy) * this.width;
            for (let dx = 0; dx < scale; dx += 1) sum += this.pixels[(row + x * scale + dx) * 3 + c]!;
          }
          body[(y * size + x) * 3 + c] = Math.max(0, Math.min(255, Math.round(sum / area)));
        }
      }
    }
    return Buffer.concat([header, body]);
  }
}

export function circle(c: Canvas, cx: number, cy: number, r: number, color: Rgb, alpha = 1): void {
  c.shape(cx - r, cy - r, cx + r, cy + r, color, (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r, alpha);
}

export function ellipse(c: Canvas, cx: number, cy: number, rx: number, ry: number, color: Rgb, angle = 0, alpha = 1): void {
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const r = Math.max(rx, ry);
  c.shape(cx - r, cy - r, cx + r, cy + r, color, (x, y) => {
    const dx = x - cx;
    const dy = y - cy;
    const u = dx * cos + dy * sin;
    const v = -dx * sin + dy * cos;
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1;
  }, alpha);
}

export function ring(c: Canvas, cx: number, cy: number, r: number, width: number, color: Rgb): void {
  const outer = r + width / 2;
  const inner = r - width / 2;
  c.shape(cx - outer, cy - outer, cx + outer, cy + outer, color, (x, y) => {
    const d = (x - cx) ** 2 + (y - cy) ** 2;
    return d <= outer * outer && d >= inner * inner;
  });
}

export function rect(c: Canvas, x0: number, y0: number, x1: number, y1: number, color: Rgb, radius = 0, alpha = 1): void {
  c.shape(x0, y0, x1, y1, color, (x, y) => {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const dx = Math.max(x0 + radius - x, 0, x - (x1 - radius));
    const dy = Math.max(y0 + radius - y, 0, y - (y1 - radius));
    return dx * dx + dy * dy <= radius * radius;
  }, alpha);
}

export function polygon(c: Canvas, points: readonly (readonly [number, number])[], color: Rgb, alpha = 1): void {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  c.shape(Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys), color, (x, y) => {
    let inside = false;
    for (let i = 0, j = points.length - 1; i < points.length; j = i, i += 1) {
      const [xi, yi] = points[i]!;
      const [xj, yj] = points[j]!;
      if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  }, alpha);
}

// A thick segment with round ends.
export function line(c: Canvas, ax: number, ay: number, bx: number, by: number, width: number, color: Rgb, alpha = 1): void {
  const r = width / 2;
  const lx = bx - ax;
  const ly = by - ay;
  const length2 = lx * lx + ly * ly || 1;
  c.shape(Math.min(ax, bx) - r, Math.min(ay, by) - r, Math.max(ax, bx) + r, Math.max(ay, by) + r, color, (x, y) => {
    const t = Math.max(0, Math.min(1, ((x - ax) * lx + (y - ay) * ly) / length2));
    const dx = x - (ax + t * lx);
    const dy = y - (ay + t * ly);
    return dx * dx + dy * dy <= r * r;
  }, alpha);
}

export function hsl(h: number, s: number, l: number): Rgb {
  const hue = ((h % 360) + 360) % 360;
  const k = (n: number) => (n + hue / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [Math.round(f(0) * 255), Math.round(f(8) * 255), Math.round(f(4) * 255)];
}

export function mix(a: Rgb, b: Rgb, t: number): Rgb {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}
