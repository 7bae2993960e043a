// The way back to the drawing for the modules it draws from: the tabs and the confirmations ask for
// a redraw, or for a fresh snapshot and then a redraw, through here, never by importing draw.js or
// ticks.js, which import them. app.js connects both at start.
let drawing = () => {};
let refreshing = () => Promise.resolve();

export function connect({ draw, refresh }) {
  drawing = draw;
  refreshing = refresh;
}

// Draws when anything shown changed since the last drawing, or always with `force`.
export function redraw(force) {
  drawing(force);
}

// Takes a fresh snapshot after a setting changed, then draws whatever the tray really kept.
export function refresh() {
  return refreshing();
}
