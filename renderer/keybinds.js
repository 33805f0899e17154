// Key names, browser key codes and the key-capture dialog (keybindUI) go here.
