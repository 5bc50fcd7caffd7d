// What the page keeps between answers of the bridge (S), and the page's fixed tables.

export const MAX_PROFILES = 10;
export const HOTKEYS = ["right_click", "button_side1", "button_side2", "f1", "f2", "f3", "f4", "f5", "f6", "f7",
  "f8", "f9", "f10", "f11", "f12", "insert", "pause", "num_lock", "scroll_lock"];
export const EMOJI_POOL = ["🔥", "🚀", "💪", "✨", "🙌", "💯", "⚡", "🎯", "👏", "😎", "🤝", "📈", "🏆", "💥", "✅", "👀"];
export const ACCENT_NAMES = {
  blue: ["Azul", "Blue", "Azul", "Bleu", "Blau", "Blu"],
  violet: ["Violeta", "Violet", "Violeta", "Violet", "Violett", "Viola"],
  green: ["Verde", "Green", "Verde", "Vert", "Grün", "Verde"],
  amber: ["Ámbar", "Amber", "Âmbar", "Ambre", "Bernstein", "Ambra"],
};
export const BS_PRESETS = [
  ["bs_preset_slow", 10, 20],
  ["bs_preset_normal", 2, 8],
  ["bs_preset_fast", 1, 4],
  ["bs_preset_ultra", 0.5, 2],
  ["bs_preset_instant", 0, 0],
];
// The configuration's defaults for the settable fields the settings cards edit.
export const DEFAULTS = {
  hotkey: "right_click", suppress_mouse_hotkey: true, rt_counter_mode: "total",
  delay_after_paste_min: 300, delay_after_paste_max: 600, delay_before_enter: 100, link_card_wait_ms: 0,
  delete_link: true, verify_clipboard: true, dm_mode: false, dm_send_settle_ms: 350,
  type_mode: false, type_speed_min: 18, type_speed_max: 65,
  backspace_interval_min: 2, backspace_interval_max: 8,
  sound_enabled: true, sound_mode: "beep", sound_frequency: 800, sound_duration_ms: 120, sound_volume: 1,
  sound_wav_path: "",
  rate_limit_enabled: false, rate_limit_max: 10, rate_limit_window: 60, daily_cap_enabled: false, daily_cap: 400,
  cooldown_enabled: false, cooldown_threshold: 20, cooldown_minutes: 5,
  schedule_enabled: false, schedule_start: 8, schedule_end: 23,
  min_interval_enabled: false, min_interval_seconds: 4,
  window_guard_enabled: false, window_guard_keywords: [],
};
export const FEEDBACK_PROMPT_AFTER = 50;

export const S = {
  version: "",
  cfg: {},
  presets: {},
  state: null,
  profiles: { profiles: [], active: 0, rotate: false },
  tpl: null,
  history: [],
  screen: null,
  editing: 0,
  card: "hotkey",
  cookiesSet: false,
  cookiesReenter: false,
  // What serves the trigger, the keyboard, the clipboard and the title on this desktop.
  desktop: null,
  update: null,
  updateSupported: null,
  rating: 0,
  preview: null,
};
