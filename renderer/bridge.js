// The page's one way to the host. Screens call ovk.* and never name host
// commands themselves; every method forwards its arguments untouched, so the
// host alone decides what is valid. Runs first, before any other page script.
(() => {
  'use strict';
  if (typeof window.ovk !== 'undefined') return;

  const commands = {
    minimize: 'win:minimize',
    close: 'win:close',
    config: 'config',
    openLink: 'link:open',
    musicPreference: 'prefs:music',
    setMusicPreference: 'prefs:setMusic',
    copy: 'clipboard:write',
    paste: 'clipboard:read',
    fivemInfo: 'fivem:info',
    fivemPick: 'fivem:pick',
    serverStatus: 'server:status',
    gateConnect: 'gate:connect',
    discordStats: 'discord:stats',
    fivemSettings: 'fivem:settings',
    setNickname: 'fivem:setNickname',
    saveBinds: 'fivem:saveBinds',
    rbinds: 'fivem:rbinds',
    setRbind: 'fivem:setRbind',
    gtaRead: 'gta:read',
    gtaSave: 'gta:save',
    crashList: 'crash:list',
    crashReveal: 'crash:reveal',
    crashZip: 'crash:zip',
    cleanSizes: 'clean:sizes',
    cleanRun: 'clean:run',
    cacheInfo: 'cache:info',
    cacheStart: 'cache:start',
    cachePause: 'cache:pause',
    cacheInstall: 'cache:install',
    cacheOpenFolder: 'cache:openFolder',
    cachePickFolder: 'cache:pickFolder',
    securityCheck: 'security:check',
  };

  // Looked up on every call rather than captured: a page loaded without a
  // shell still gets `ovk`, and its calls reject like an undeliverable call.
  const host = () => {
    const h = window.__ovkHost;
    if (!h || typeof h.call !== 'function') throw new Error('host runtime unavailable');
    return h;
  };

  const api = {};
  for (const [method, command] of Object.entries(commands)) {
    api[method] = (...args) => {
      try {
        return Promise.resolve(host().call(command, args));
      } catch (err) {
        return Promise.reject(err);
      }
    };
  }
  api.onCacheProgress = (cb) => {
    const h = window.__ovkHost;
    return h && typeof h.on === 'function' ? h.on('cache:progress', cb) : undefined;
  };

  Object.defineProperty(window, 'ovk', {
    value: Object.freeze(api),
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
