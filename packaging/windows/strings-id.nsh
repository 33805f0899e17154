; The setup's own messages, in the launcher's words (the pages themselves
; come from NSIS's Indonesian language file).
LangString OvkRunNow ${LANG_INDONESIAN} "Jalankan Orvanel Launcher sekarang"
LangString OvkDesktopShortcut ${LANG_INDONESIAN} "Buat pintasan di desktop"
LangString OvkClosing ${LANG_INDONESIAN} "Menutup Orvanel Launcher yang sedang berjalan..."
LangString OvkStillRunning ${LANG_INDONESIAN} "Orvanel Launcher masih berjalan. Tutup launcher, lalu coba lagi."
LangString OvkFileHeld ${LANG_INDONESIAN} "Berkas ini masih dipakai program lain, jadi belum ada yang diganti. Tutup program itu, lalu jalankan setup lagi:"
LangString OvkNoWebView2 ${LANG_INDONESIAN} "Microsoft Edge WebView2 Runtime belum terpasang di komputer ini. Saat pertama dijalankan, launcher akan menawarkan untuk memasangnya."
LangString OvkRemoveSettings ${LANG_INDONESIAN} "Hapus juga pengaturan launcher saya"
