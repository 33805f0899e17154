// FiveM key names, the browser's physical key codes mapped to them, and the
// key-capture dialog the binding table opens. Published as window.keybindUI.
(() => {
  'use strict';

  const LABELS = Object.freeze({
    LMENU: 'Alt kiri',
    RMENU: 'Alt kanan',
    LCONTROL: 'Ctrl kiri',
    RCONTROL: 'Ctrl kanan',
    LSHIFT: 'Shift kiri',
    RSHIFT: 'Shift kanan',
    CAPITAL: 'Caps Lock',
    RETURN: 'Enter',
    BACK: 'Backspace',
    SPACE: 'Spasi',
    TAB: 'Tab',
    ESCAPE: 'Esc',
    LEFT: '←',
    RIGHT: '→',
    UP: '↑',
    DOWN: '↓',
    PRIOR: 'Page Up',
    NEXT: 'Page Down',
    OEM_3: '` / ~',
    OEM_MINUS: '- / _',
    OEM_PLUS: '= / +',
    OEM_1: '; / :',
    OEM_2: '/ / ?',
    OEM_4: '[',
    OEM_5: '\\',
    OEM_6: ']',
    OEM_7: "'",
    MOUSE_LEFT: 'Klik kiri',
    MOUSE_RIGHT: 'Klik kanan',
    MOUSE_MIDDLE: 'Klik tengah',
    MOUSE_EXTRABTN1: 'Mouse 4 · samping',
    MOUSE_EXTRABTN2: 'Mouse 5 · samping',
    IOM_WHEEL_UP: 'Scroll ↑',
    IOM_WHEEL_DOWN: 'Scroll ↓',
    LUP_INDEX: 'D-pad ↑',
    LDOWN_INDEX: 'D-pad ↓',
    LLEFT_INDEX: 'D-pad ←',
    LRIGHT_INDEX: 'D-pad →',
    L1_INDEX: 'LB / L1',
    R1_INDEX: 'RB / R1',
    L2_INDEX: 'LT / L2',
    R2_INDEX: 'RT / R2',
    L3_INDEX: 'Tekan stik kiri',
    R3_INDEX: 'Tekan stik kanan',
    RDOWN_INDEX: 'A / ×',
    RRIGHT_INDEX: 'B / ○',
    RLEFT_INDEX: 'X / □',
    RUP_INDEX: 'Y / △',
    SELECT_INDEX: 'View / Share',
    START_INDEX: 'Menu / Options',
    TOUCH_INDEX: 'Touchpad',
  });

  const CODES = Object.freeze({
    AltLeft: 'LMENU',
    AltRight: 'RMENU',
    ControlLeft: 'LCONTROL',
    ControlRight: 'RCONTROL',
    ShiftLeft: 'LSHIFT',
    ShiftRight: 'RSHIFT',
    CapsLock: 'CAPITAL',
    Enter: 'RETURN',
    Backspace: 'BACK',
    Space: 'SPACE',
    Tab: 'TAB',
    Escape: 'ESCAPE',
    ArrowLeft: 'LEFT',
    ArrowRight: 'RIGHT',
    ArrowUp: 'UP',
    ArrowDown: 'DOWN',
    PageUp: 'PRIOR',
    PageDown: 'NEXT',
    Backquote: 'OEM_3',
    Minus: 'OEM_MINUS',
    Equal: 'OEM_PLUS',
    Semicolon: 'OEM_1',
    Slash: 'OEM_2',
    BracketLeft: 'OEM_4',
    Backslash: 'OEM_5',
    BracketRight: 'OEM_6',
    Quote: 'OEM_7',
    NumpadAdd: 'ADD',
    NumpadSubtract: 'SUBTRACT',
    NumpadMultiply: 'MULTIPLY',
    NumpadDivide: 'DIVIDE',
    NumpadDecimal: 'DECIMAL',
    NumpadEnter: 'RETURN',
    Delete: 'DELETE',
    Insert: 'INSERT',
    Home: 'HOME',
    End: 'END',
    Pause: 'PAUSE',
    ScrollLock: 'SCROLL',
    NumLock: 'NUMLOCK',
  });

  const MOUSE_BUTTONS = ['MOUSE_LEFT', 'MOUSE_MIDDLE', 'MOUSE_RIGHT', 'MOUSE_EXTRABTN1', 'MOUSE_EXTRABTN2'];

  const PAD_BUTTONS = [
    'RDOWN_INDEX',
    'RRIGHT_INDEX',
    'RLEFT_INDEX',
    'RUP_INDEX',
    'L1_INDEX',
    'R1_INDEX',
    'L2_INDEX',
    'R2_INDEX',
    'SELECT_INDEX',
    'START_INDEX',
    'L3_INDEX',
    'R3_INDEX',
    'LUP_INDEX',
    'LDOWN_INDEX',
    'LLEFT_INDEX',
    'LRIGHT_INDEX',
  ];

  function keyboard(code) {
    const c = String(code ?? '');
    if (Object.hasOwn(CODES, c)) return CODES[c];
    let m = /^Key([A-Z])$/.exec(c);
    if (m) return m[1];
    m = /^Digit([0-9])$/.exec(c);
    if (m) return m[1];
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(c) || /^Numpad[0-9]$/.test(c)) return c.toUpperCase();
    return null;
  }

  function label(key) {
    const k = String(key ?? '');
    if (Object.hasOwn(LABELS, k)) return LABELS[k];
    const m = /^NUMPAD([0-9])$/.exec(k);
    return m ? 'Numpad ' + m[1] : k;
  }

  function device(input) {
    const i = String(input ?? '');
    if (i.startsWith('PAD_')) return 'Controller';
    if (i.startsWith('MOUSE_')) return 'Mouse';
    if (i === 'KEYBOARD') return 'Keyboard';
    return i;
  }

  function icon(input) {
    const d = device(input);
    if (d === 'Controller') return '🎮';
    if (d === 'Mouse') return '🖱';
    return '⌨';
  }

  const HINT = 'Tombol yang ditekan akan langsung disimpan. Esc untuk batal.';
  const HINT_UNSUPPORTED = 'Tombol ini belum didukung. Pilih tombol lain, atau Esc untuk batal.';
  const HINT_PAD = 'Hubungkan controller standar, lepaskan tombol, lalu tekan tombol pilihan. Esc untuk batal.';

  function standardPads() {
    let list;
    try {
      list = typeof navigator.getGamepads === 'function' ? navigator.getGamepads() : [];
    } catch (_) {
      return [];
    }
    return Array.from(list || []).filter((p) => p && p.connected !== false && p.mapping === 'standard');
  }

  // First pressed button 0–15 over all standard controllers, or -1.
  function firstPressed(pads) {
    for (const pad of pads) {
      const buttons = pad.buttons || [];
      for (let i = 0; i < PAD_BUTTONS.length && i < buttons.length; i++) {
        if (buttons[i] && buttons[i].pressed) return i;
      }
    }
    return -1;
  }

  // One modal dialog per call; resolves with a FiveM key name, or null when
  // the player cancels. Every input the dialog reacts to is kept from the
  // page, so a pressed key never also triggers a page shortcut.
  function capture(binding) {
    const input = String((binding && binding.input) ?? '');
    const isKeyboard = input === 'KEYBOARD';
    const isMouseButton = input === 'MOUSE_BUTTON';
    const takesWheel = isMouseButton || input === 'MOUSE_WHEEL';
    const isPad = input.startsWith('PAD_');

    return new Promise((resolve) => {
      const dlg = document.createElement('dialog');
      dlg.className = 'capture';
      const title = document.createElement('h2');
      title.textContent = 'Tekan tombol ' + device(input).toLowerCase();
      const hint = document.createElement('p');
      hint.textContent = isPad ? HINT_PAD : HINT;
      const cancel = document.createElement('button');
      cancel.type = 'button';
      cancel.textContent = 'Batal';
      dlg.append(title, hint, cancel);

      let done = false;
      let frame = 0;
      const listeners = [];
      const listen = (target, type, fn, opts) => {
        target.addEventListener(type, fn, opts);
        listeners.push(() => target.removeEventListener(type, fn, opts));
      };
      const swallow = (ev) => {
        ev.preventDefault();
        ev.stopImmediatePropagation();
      };

      // The press that ends the dialog is followed by its release (and, for
      // the mouse, a click) on whatever has the focus or lies under the
      // pointer once the dialog is gone - often a key button, which a
      // released Space or a click would activate again. Those trailing
      // events are kept from the page too, until the last of them, the next
      // press or two seconds, whichever comes first.
      function swallowTrailing(types, last, nextPress) {
        const waiting = new Set(last);
        let timer = 0;
        const off = () => {
          clearTimeout(timer);
          types.forEach((t) => window.removeEventListener(t, eat, true));
          window.removeEventListener(nextPress, off, true);
        };
        function eat(ev) {
          swallow(ev);
          waiting.delete(ev.type);
          if (waiting.size === 0) off();
        }
        types.forEach((t) => window.addEventListener(t, eat, true));
        window.addEventListener(nextPress, off, true);
        timer = setTimeout(off, 2000);
      }

      function swallowRestOfClick(button) {
        const last = button === 0 ? ['click'] : button === 2 ? ['auxclick', 'contextmenu'] : ['auxclick'];
        swallowTrailing(['mouseup', 'pointerup', 'click', 'auxclick', 'contextmenu'], last, 'mousedown');
      }

      function end(key) {
        if (done) return;
        done = true;
        for (const off of listeners.splice(0)) off();
        if (frame) cancelAnimationFrame(frame);
        if (dlg.open) dlg.close();
        dlg.remove();
        resolve(key);
      }

      const keyOpts = { capture: true };
      function onKey(ev) {
        swallow(ev);
        if (ev.type !== 'keydown') return;
        if (ev.key === 'Escape' || ev.code === 'Escape') {
          end(null);
          return;
        }
        if (!isKeyboard || ev.repeat) return;
        const key = keyboard(ev.code);
        if (key) {
          end(key);
          swallowTrailing(['keyup', 'keypress'], ['keyup'], 'keydown');
        }
        else hint.textContent = HINT_UNSUPPORTED;
      }
      listen(window, 'keydown', onKey, keyOpts);
      listen(window, 'keyup', swallow, keyOpts);
      listen(window, 'keypress', swallow, keyOpts);

      function onMouseDown(ev) {
        if (ev.target === cancel) return;
        swallow(ev);
        if (!isMouseButton) return;
        if (ev.button >= 0 && ev.button < MOUSE_BUTTONS.length) {
          end(MOUSE_BUTTONS[ev.button]);
          swallowRestOfClick(ev.button);
        }
      }
      listen(window, 'mousedown', onMouseDown, { capture: true });
      listen(window, 'wheel', (ev) => {
        swallow(ev);
        if (!takesWheel || ev.deltaY === 0) return;
        end(ev.deltaY < 0 ? 'IOM_WHEEL_UP' : 'IOM_WHEEL_DOWN');
      }, { capture: true, passive: false });
      listen(window, 'contextmenu', swallow, { capture: true });
      listen(window, 'blur', () => end(null));
      listen(dlg, 'cancel', (ev) => {
        ev.preventDefault();
        end(null);
      });
      listen(cancel, 'click', () => end(null));

      if (isPad) {
        let released = false;
        const poll = () => {
          frame = 0;
          if (done) return;
          const pressed = firstPressed(standardPads());
          if (!released) {
            released = pressed < 0;
          } else if (pressed >= 0) {
            end(PAD_BUTTONS[pressed]);
            return;
          }
          frame = requestAnimationFrame(poll);
        };
        frame = requestAnimationFrame(poll);
      }

      document.body.append(dlg);
      dlg.showModal();
    });
  }

  window.keybindUI = Object.freeze({ keyboard, label, device, icon, capture });
})();
