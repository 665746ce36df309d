'use strict';
// The web view's page: a file manager's window over the server's API (web_server.h). Every
// name, caption and text from the namespace is shown as text (textContent), never as markup.
// Rows and tiles are drawn only where the view scrolled to, so a folder of any size costs the
// page the same few elements.

const token = document.body.dataset.token;
const $ = (id) => document.getElementById(id);

const ROW_HEIGHT = 24;
const TILE_SIZE = 132;
const OVERSCAN = 8;
const RETRY_MS = 2000;
// The shell's drop effects.
const DROPEFFECT_COPY = 1;
const DROPEFFECT_MOVE = 2;

const state = {
  folder: [],         // display names from the root down
  wanted: [],         // the folder being listed, which a refresh lists too
  columns: [],        // the listing's columns, in the view's order
  shown: null,        // titles of the columns shown; null: the ones the view shows
  allColumns: false,  // the listing holds the hidden columns too
  items: [],
  emptyText: '',
  sort: null,  // the title sorted by, through the namespace; null: its own order
  descending: false,
  selected: new Set(),  // names
  focus: -1,
  mode: 'details',
  generation: 0,        // the listing being read; older ones are dropped
  failed: false,        // the last listing failed: it is tried again until it succeeds
  renaming: null,       // the name being edited in place
  renameText: null,     // what was typed there so far; null: nothing yet
  pictures: new Map(),  // name -> the promise of its tile's picture
};
// What the page measured of the last listing, for its tests.
window.viewTimings = {};

// The API's address of `name` for `folder` and `names`, with the token.
function apiUrl(name, folder, names = [], extra = {}) {
  const query = new URLSearchParams({token});
  for (const part of folder) query.append('p', part);
  for (const item of names) query.append('n', item);
  for (const [key, value] of Object.entries(extra)) query.append(key, value);
  return `/api/${name}?${query}`;
}

// Calls the API; answers {ok, status, json}, with a failure's text as json.error.text.
async function call(method, name, folder, names, extra, body) {
  let response;
  try {
    response = await fetch(apiUrl(name, folder, names, extra), {method, body});
  } catch (error) {
    return {ok: false, status: 0, json: {error: {text: 'the web view does not answer'}}};
  }
  const json = await response.json().catch(() => ({}));
  return {ok: response.ok, status: response.status, json};
}

function failureText(json) {
  return (json && json.error && json.error.text) || 'the request failed';
}

function setStatus(text) { $('status').textContent = text; }

function showBanner(text) {
  const banner = $('banner');
  banner.hidden = text === null;
  banner.textContent = text || '';
}

function formatPath(folder) { return '/' + folder.join('/'); }

function child(folder, name) { return [...folder, name]; }

function itemAt(index) { return state.items[index]; }

function indexOf(name) { return state.items.findIndex((item) => item.name === name); }

// ---- Listing

// The columns the view hides are asked for only once the chooser is opened: their values cost
// the namespace more.
function listingParams() {
  const params = state.allColumns ? {all: '1'} : {};
  if (state.sort !== null) params.sort = state.sort;
  if (state.descending) params.desc = '1';
  return params;
}

// Lists the folder again; the promise ends once the latest listing asked for has ended, which a
// change notification may have asked for meanwhile.
async function load(folder, options) {
  state.wanted = folder;
  let awaited = readListing(folder, options);
  state.latest = awaited;
  await awaited;
  while (state.latest !== awaited) {
    awaited = state.latest;
    await awaited;
  }
}

// Reads the folder's listing as it streams in, drawing the first rows before the last arrive.
async function readListing(folder, {keep = false} = {}) {
  const generation = ++state.generation;
  const started = performance.now();
  window.viewTimings = {started};
  if (!sameFolder(folder, state.folder)) {
    state.sort = null;
    state.descending = false;
  }
  const previous = keep ? state.selected : new Set();
  let response;
  try {
    response = await fetch(apiUrl('list', folder, [], listingParams()));
  } catch (error) {
    return listingFailed(folder, generation, 'The web view does not answer: is it still running?');
  }
  if (generation !== state.generation) return;
  if (!response.ok) {
    const json = await response.json().catch(() => ({}));
    const text = failureText(json);
    return listingFailed(
        folder, generation,
        response.status === 502 ? `This folder could not be read: ${text}` : text);
  }
  state.folder = folder;
  state.items = [];
  state.selected = new Set();
  state.focus = -1;
  state.pictures = new Map();
  showFolder();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let head = null;
  for (;;) {
    let chunk;
    try {
      chunk = await reader.read();
    } catch (error) {
      return listingFailed(
          folder, generation, 'The listing was cut off: the web view stopped answering.');
    }
    if (generation !== state.generation) {
      reader.cancel();
      return;
    }
    buffer += decoder.decode(chunk.value || new Uint8Array(), {stream: !chunk.done});
    const lines = buffer.split('\n');
    buffer = lines.pop();
    for (const line of lines) {
      if (line === '') continue;
      const record = JSON.parse(line);
      if (head === null) {
        head = record;
        takeHead(head);
      } else {
        state.items.push(record);
        if (previous.has(record.name)) state.selected.add(record.name);
      }
    }
    if (window.viewTimings.firstRows === undefined && state.items.length > 0) {
      render();
      window.viewTimings.firstRows = performance.now() - started;
    } else {
      scheduleRender();
    }
    if (chunk.done) break;
  }
  window.viewTimings.complete = performance.now() - started;
  window.viewTimings.count = state.items.length;
  state.failed = false;
  showBanner(null);
  render();
  updateStatus();
  document.body.dataset.state = 'ready';
}

function listingFailed(folder, generation, text) {
  if (generation !== state.generation) return;
  state.failed = true;
  state.folder = folder;
  state.items = [];
  showFolder();
  showBanner(text);
  setStatus(text);
  render();
  document.body.dataset.state = 'failed';
  // The data source may come back: the view tries again until it does.
  setTimeout(() => {
    if (state.failed && generation === state.generation) load(folder, {keep: true});
  }, RETRY_MS);
}

function sameFolder(a, b) { return a.length === b.length && a.every((name, i) => name === b[i]); }

function takeHead(head) {
  state.columns = head.columns || [];
  state.emptyText = head.emptyText || '';
  if (state.shown === null) {
    state.shown = new Set(state.columns.filter((column) => column.visible).map((c) => c.title));
  }
}

function shownColumns() { return state.columns.filter((column) => state.shown.has(column.title)); }

function showFolder() {
  // What a user is typing there stays.
  if (document.activeElement !== $('address')) $('address').value = formatPath(state.folder);
  document.title = state.folder.length ? state.folder[state.folder.length - 1] : 'Namespace';
  document.body.dataset.path = formatPath(state.folder);
  markCurrentInTree();
}

function updateStatus() {
  const count = state.items.length;
  const selected = state.selected.size;
  let text = `${count} item${count === 1 ? '' : 's'}`;
  if (selected) text += `, ${selected} selected`;
  setStatus(text);
  $('download').disabled = !selectedItems().some((item) => !item.folder);
}

// ---- Drawing

let renderPending = false;
function scheduleRender() {
  if (renderPending) return;
  renderPending = true;
  requestAnimationFrame(() => {
    renderPending = false;
    render();
  });
}

function render() {
  const view = $('view');
  view.classList.toggle('view-icons', state.mode === 'icons');
  renderHeader();
  const empty = $('empty');
  empty.hidden = state.items.length > 0 || state.failed;
  empty.textContent = state.emptyText;
  drawVisible(true);
}

function columnWidth(column) { return column.type === 'text' ? 200 : 150; }

let headerDrawn = '';
function renderHeader() {
  const header = $('header');
  const drawnNow = JSON.stringify([shownColumns(), state.sort, state.descending]);
  if (drawnNow === headerDrawn) return;
  headerDrawn = drawnNow;
  header.replaceChildren();
  shownColumns().forEach((column, i) => {
    const cell = document.createElement('div');
    cell.className = `cell ${i === 0 ? 'name' : ''} ${column.align}`;
    if (i !== 0) cell.style.width = `${columnWidth(column)}px`;
    cell.textContent = column.title;
    cell.dataset.title = column.title;
    cell.setAttribute('role', 'columnheader');
    if (state.sort === column.title)
      cell.setAttribute('aria-sort', state.descending ? 'descending' : 'ascending');
    cell.addEventListener('click', () => sortBy(column.title));
    header.append(cell);
  });
}

// The rows (or rows of tiles) on screen, and a few either side.
const drawn = new Map();  // index -> element
let drawnLayout = '';
function drawVisible(redraw = false) {
  const scroller = $('scroller');
  const rows = $('rows');
  const icons = state.mode === 'icons';
  const perRow = icons ? Math.max(1, Math.floor(scroller.clientWidth / TILE_SIZE)) : 1;
  const height = icons ? TILE_SIZE : ROW_HEIGHT;
  const lines = Math.ceil(state.items.length / perRow);
  $('canvas').style.height = `${lines * height}px`;
  const top = scroller.scrollTop - headerHeight();
  const first = Math.max(0, Math.floor(top / height) - OVERSCAN);
  const last = Math.min(lines, Math.ceil((top + scroller.clientHeight) / height) + OVERSCAN);
  const from = first * perRow;
  const to = Math.min(state.items.length, last * perRow);
  const layout = `${state.mode}:${perRow}:${[...state.shown || []].join('\t')}`;
  if (redraw || layout !== drawnLayout) {
    rows.replaceChildren();
    drawn.clear();
    drawnLayout = layout;
  }
  for (const [index, element] of drawn) {
    if (index < from || index >= to) {
      element.remove();
      drawn.delete(index);
    }
  }
  for (let index = from; index < to; ++index) {
    if (drawn.has(index)) continue;
    const element = icons ? makeTile(index, perRow) : makeRow(index);
    drawn.set(index, element);
    rows.append(element);
  }
  const box = rows.querySelector('.rename');
  if (box && document.activeElement !== box) {
    box.focus();
    if (state.renameText === null) box.select();
  }
}

function makeRow(index) {
  const item = itemAt(index);
  const row = document.createElement('div');
  row.className = 'row';
  row.setAttribute('role', 'row');
  row.style.top = `${index * ROW_HEIGHT}px`;
  decorate(row, index);
  shownColumns().forEach((column, i) => {
    const cell = document.createElement('div');
    cell.className = `cell ${i === 0 ? 'name' : ''} ${column.align}`;
    if (i !== 0) cell.style.width = `${columnWidth(column)}px`;
    if (i === 0) {
      const icon = document.createElement('span');
      icon.className = item.folder ? 'icon folder' : 'icon';
      cell.append(icon);
      if (state.renaming === item.name) {
        cell.append(renameBox(item));
      } else {
        cell.append(document.createTextNode(item.name));
      }
    } else {
      cell.textContent = (item.values && item.values[column.title]) || '';
    }
    row.append(cell);
  });
  return row;
}

function makeTile(index, perRow) {
  const item = itemAt(index);
  const tile = document.createElement('div');
  tile.className = 'tile';
  tile.style.top = `${Math.floor(index / perRow) * TILE_SIZE}px`;
  tile.style.left = `${(index % perRow) * TILE_SIZE}px`;
  decorate(tile, index);
  const picture = document.createElement('div');
  picture.className = 'picture';
  const icon = document.createElement('span');
  icon.className = item.folder ? 'icon folder' : 'icon';
  picture.append(icon);
  showPicture(item, picture, icon);
  const label = document.createElement('div');
  label.className = 'label';
  if (state.renaming === item.name) {
    label.append(renameBox(item));
  } else {
    label.textContent = item.name;
  }
  label.title = item.name;
  tile.append(picture, label);
  return tile;
}

function decorate(element, index) {
  const item = itemAt(index);
  element.dataset.index = index;
  element.dataset.name = item.name;
  if (item.folder) element.dataset.folder = '1';
  // A cut item is ghosted until it is pasted, as the file manager shows it.
  element.classList.toggle('cut', item.cut === true);
  element.classList.toggle('selected', state.selected.has(item.name));
}

// The picture of a tile is asked for once the tile is drawn, that is once it scrolls into view:
// a file's thumbnail, or where it has none (and for a folder) the icon the shell draws for it.
function showPicture(item, picture, icon) {
  let known = state.pictures.get(item.name);
  if (known === undefined) {
    const folder = state.folder;
    const asked = (kind, size) => fetch(apiUrl(kind, folder, [item.name], {size}))
                                      .then((response) => (response.ok ? response.blob() : null))
                                      .catch(() => null);
    const thumbnail = item.folder ? Promise.resolve(null) : asked('thumbnail', '96');
    known = thumbnail.then((blob) => blob || asked('icon', '48'))
                .then((blob) => (blob ? URL.createObjectURL(blob) : null));
    state.pictures.set(item.name, known);
  }
  known.then((url) => {
    if (url === null || !picture.isConnected) return;
    const image = document.createElement('img');
    image.alt = '';
    image.src = url;
    icon.replaceWith(image);
  });
}

function redrawSelection() {
  for (const [index, element] of drawn) {
    element.classList.toggle('selected', state.selected.has(itemAt(index).name));
  }
  updateStatus();
}

// ---- Selection and opening

function selectedItems() { return state.items.filter((item) => state.selected.has(item.name)); }

function select(index, {toggle = false, range = false} = {}) {
  if (index < 0 || index >= state.items.length) return;
  if (range && state.focus >= 0) {
    state.selected = new Set();
    const [a, b] = [Math.min(state.focus, index), Math.max(state.focus, index)];
    for (let i = a; i <= b; ++i) state.selected.add(itemAt(i).name);
  } else if (toggle) {
    const name = itemAt(index).name;
    if (state.selected.has(name))
      state.selected.delete(name);
    else
      state.selected.add(name);
    state.focus = index;
  } else {
    state.selected = new Set([itemAt(index).name]);
    state.focus = index;
  }
  scrollIntoView(index);
  redrawSelection();
}

// The sticky header's height: the rows start below it.
function headerHeight() { return state.mode === 'icons' ? 0 : ROW_HEIGHT; }

function scrollIntoView(index) {
  const scroller = $('scroller');
  const perRow =
      state.mode === 'icons' ? Math.max(1, Math.floor(scroller.clientWidth / TILE_SIZE)) : 1;
  const height = state.mode === 'icons' ? TILE_SIZE : ROW_HEIGHT;
  const top = Math.floor(index / perRow) * height;
  const visible = scroller.clientHeight - headerHeight();
  if (top < scroller.scrollTop)
    scroller.scrollTop = top;
  else if (top + height > scroller.scrollTop + visible)
    scroller.scrollTop = top + height - visible;
}

function open(index) {
  const item = itemAt(index);
  if (!item) return;
  if (item.folder) {
    navigate(child(state.folder, item.name));
  } else {
    invokeDefault([item.name]);
  }
}

async function invokeDefault(names) {
  const menu = await call('GET', 'menu', state.folder, names);
  if (!menu.ok) return setStatus(failureText(menu.json));
  const entry = (menu.json.entries || []).find((e) => e.default && !e.disabled);
  if (entry) choose(entry, names);
}

function navigate(folder) {
  state.renaming = null;
  load(folder);
  expandTo(folder);
  $('view').focus();
}

function up() {
  if (state.folder.length) navigate(state.folder.slice(0, -1));
}

async function sortBy(title) {
  if (state.sort === title) {
    state.descending = !state.descending;
  } else {
    state.sort = title;
    state.descending = false;
  }
  load(state.folder, {keep: true});
}

// ---- Actions

async function act(method, name, names, extra) {
  const answer = await call(method, name, state.folder, names, extra);
  if (!answer.ok) setStatus(failureText(answer.json));
  return answer;
}

async function refreshAfter(answer, chosen) {
  await load(state.folder, {keep: true});
  const edited = answer.ok && answer.json.edited;
  const name = typeof edited === 'string' ? edited : chosen;
  const index = name === undefined ? -1 : indexOf(name);
  if (index >= 0) {
    if (typeof edited === 'string') {
      beginRename(name);
    } else {
      select(index);
    }
  }
}

async function remove(names) {
  if (!names.length) return;
  const answer = await act('POST', 'delete', names);
  await load(state.folder, {keep: false});
  if (!answer.ok) setStatus(failureText(answer.json));
}

async function newFolder() {
  const answer = await act('POST', 'mkdir', []);
  if (answer.ok) await refreshAfter(answer);
}

function beginRename(name) {
  const index = indexOf(name);
  if (index < 0) return;
  state.renaming = name;
  state.selected = new Set([name]);
  state.focus = index;
  scrollIntoView(index);
  drawVisible(true);
}

function renameBox(item) {
  const box = document.createElement('input');
  box.className = 'rename';
  box.value = state.renameText === null ? item.name : state.renameText;
  box.spellcheck = false;
  let done = false;
  const finish = async (commit) => {
    if (done) return;
    done = true;
    state.renaming = null;
    state.renameText = null;
    if (!commit || box.value === item.name || box.value === '') {
      drawVisible(true);
      $('view').focus();
      return;
    }
    const answer = await act('POST', 'rename', [item.name], {to: box.value});
    await load(state.folder, {keep: false});
    const index = indexOf(answer.ok ? box.value : item.name);
    if (index >= 0) select(index);
    if (!answer.ok) setStatus(failureText(answer.json));
    $('view').focus();
  };
  box.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') finish(true);
    if (event.key === 'Escape') finish(false);
  });
  box.addEventListener('input', () => {
    state.renameText = box.value;
  });
  // A redraw replaces the box with one that keeps its text; only leaving it commits the name.
  box.addEventListener('blur', () => setTimeout(() => {
                                 if (box.isConnected) finish(true);
                               }));
  box.addEventListener('mousedown', (event) => event.stopPropagation());
  return box;
}

function download(items) {
  for (const item of items) {
    if (item.folder) continue;
    const link = document.createElement('a');
    link.href = apiUrl('download', state.folder, [item.name]);
    link.download = item.name;
    document.body.append(link);
    link.click();
    link.remove();
  }
}

// ---- Context menus

async function showMenu(x, y, names) {
  const answer = await call('GET', 'menu', state.folder, names);
  if (!answer.ok) return setStatus(failureText(answer.json));
  const menu = $('menu');
  menu.replaceChildren(buildMenu(answer.json.entries || [], names, true));
  menu.hidden = false;
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  menu.style.left = `${Math.min(x, window.innerWidth - width - 4)}px`;
  menu.style.top = `${Math.min(y, window.innerHeight - height - 4)}px`;
}

function hideMenus() {
  $('menu').hidden = true;
  $('chooser').hidden = true;
}

// The entries of a menu, in columns where an entry starts a new one; the page adds its own
// Download to a selection of files.
function buildMenu(entries, names, top) {
  const list = document.createElement('div');
  let column = document.createElement('div');
  column.className = 'column';
  list.append(column);
  const files = names.length > 0 && selectedItems().some((item) => !item.folder);
  if (top && files) {
    column.append(entryElement(
        {caption: 'Download', verb: '', submenu: []}, () => download(selectedItems())));
    column.append(separator());
  }
  for (const entry of entries) {
    if (entry.barBreak) {
      column = document.createElement('div');
      column.className = 'column';
      list.append(column);
    }
    if (entry.separator) {
      column.append(separator());
      continue;
    }
    column.append(entryElement(entry, () => choose(entry, names), names));
  }
  return list;
}

function separator() {
  const line = document.createElement('div');
  line.className = 'separator';
  return line;
}

// "&Open\tCtrl+O": the caption without its access-key mark, and the text after the tab.
function captionParts(caption) {
  const [text, shortcut = ''] = caption.split('\t');
  return [text.replace(/&(.)/g, '$1'), shortcut];
}

function entryElement(entry, chosen, names = []) {
  const element = document.createElement('div');
  element.className = 'entry';
  element.setAttribute('role', 'menuitem');
  if (entry.disabled) {
    element.classList.add('disabled');
    element.setAttribute('aria-disabled', 'true');
  }
  if (entry.default) element.classList.add('default');
  const mark = document.createElement('span');
  mark.className = 'mark';
  mark.textContent = entry.checked ? (entry.radio ? '\u25CF' : '\u2713') : '';
  if (entry.checked) element.setAttribute('aria-checked', 'true');
  element.append(mark);
  if (entry.bitmap) {
    const bitmap = document.createElement('span');
    bitmap.className = 'bitmap';
    element.append(bitmap);
  }
  const [text, shortcut] = captionParts(entry.caption);
  const caption = document.createElement('span');
  caption.className = 'caption';
  caption.textContent = text;
  element.append(caption);
  if (shortcut) {
    const keys = document.createElement('span');
    keys.className = 'shortcut';
    keys.textContent = shortcut;
    element.append(keys);
  }
  element.dataset.caption = text;
  if (entry.verb) element.dataset.verb = entry.verb;
  if (entry.help) element.title = entry.help;
  if (entry.submenu && entry.submenu.length) {
    const more = document.createElement('span');
    more.className = 'more';
    more.textContent = '\u25B8';
    element.append(more);
    const sub = document.createElement('div');
    sub.className = 'menu sub';
    sub.hidden = true;
    sub.append(buildMenu(entry.submenu, names, false));
    element.append(sub);
    element.addEventListener('mouseenter', () => {
      sub.hidden = false;
    });
    element.addEventListener('mouseleave', () => {
      sub.hidden = true;
    });
    element.addEventListener('click', (event) => {
      event.stopPropagation();
      sub.hidden = false;
    });
  } else if (!entry.disabled) {
    element.addEventListener('click', (event) => {
      event.stopPropagation();
      hideMenus();
      chosen();
    });
  }
  return element;
}

// A chosen entry: renaming is done in place, as in the file manager; every other entry is
// carried out by the namespace.
async function choose(entry, names) {
  if (entry.verb === 'rename' && names.length === 1) return beginRename(names[0]);
  const extra = entry.verb ? {verb: entry.verb} : {caption: captionParts(entry.caption)[0]};
  const answer = await act('POST', 'exec', names, extra);
  await refreshAfter(answer);
}

// ---- The tree of folders

const treeNodes = new Map();  // formatted path -> {element, list, folder, expanded}

function treeNode(folder, label) {
  const item = document.createElement('li');
  const node = document.createElement('div');
  node.className = 'node';
  const twisty = document.createElement('span');
  twisty.className = 'twisty';
  twisty.textContent = '\u25B8';
  const icon = document.createElement('span');
  icon.className = 'icon folder';
  const name = document.createElement('span');
  name.textContent = label;
  node.append(twisty, icon, name);
  node.dataset.path = formatPath(folder);
  const list = document.createElement('ul');
  list.hidden = true;
  item.append(node, list);
  const entry = {element: node, list, folder, expanded: false, twisty};
  treeNodes.set(formatPath(folder), entry);
  twisty.addEventListener('click', (event) => {
    event.stopPropagation();
    if (entry.expanded)
      collapse(entry);
    else
      expand(entry);
  });
  node.addEventListener('click', () => navigate(folder));
  return item;
}

async function expand(entry) {
  entry.expanded = true;
  entry.twisty.textContent = '\u25BE';
  entry.list.hidden = false;
  await fillTree(entry);
}

function collapse(entry) {
  entry.expanded = false;
  entry.twisty.textContent = '\u25B8';
  entry.list.hidden = true;
}

// The folders below `entry`, read again; those that were open stay open.
async function fillTree(entry) {
  let response;
  try {
    response = await fetch(apiUrl('list', entry.folder));
  } catch (error) {
    return;
  }
  if (!response.ok) return;
  const text = await response.text();
  const names = text.split('\n')
                    .filter(Boolean)
                    .slice(1)
                    .map((line) => JSON.parse(line))
                    .filter((item) => item.folder)
                    .map((item) => item.name);
  const children = [];
  for (const name of names) {
    const folder = child(entry.folder, name);
    const known = treeNodes.get(formatPath(folder));
    children.push(known ? known.element.parentElement : treeNode(folder, name));
  }
  for (const [path, node] of treeNodes) {
    if (node.folder.length === entry.folder.length + 1 &&
        sameFolder(node.folder.slice(0, -1), entry.folder) &&
        !names.includes(node.folder[node.folder.length - 1])) {
      treeNodes.delete(path);
    }
  }
  entry.list.replaceChildren(...children);
  if (!names.length) entry.twisty.textContent = '';
  markCurrentInTree();
  for (const name of names) {
    const known = treeNodes.get(formatPath(child(entry.folder, name)));
    if (known && known.expanded) fillTree(known);
  }
}

async function expandTo(folder) {
  for (let depth = 0; depth < folder.length; ++depth) {
    const entry = treeNodes.get(formatPath(folder.slice(0, depth)));
    if (!entry) return;
    if (!entry.expanded) await expand(entry);
  }
  markCurrentInTree();
}

function markCurrentInTree() {
  const current = formatPath(state.folder);
  for (const [path, node] of treeNodes) node.element.classList.toggle('current', path === current);
}

// ---- Dropping files from the desktop

let dropAsked = null;  // {key, effect: Promise}

// What the namespace would do with a drop on `folder`, asked once per drag and folder with a
// data object that carries no paths yet.
function dropEffectFor(folder) {
  const key = formatPath(folder);
  if (!dropAsked || dropAsked.key !== key) {
    dropAsked = {
      key,
      effect:
          call('POST', 'dragover', folder).then((answer) => (answer.ok ? answer.json.effect : 0)),
      known: undefined,
    };
    dropAsked.effect.then((effect) => {
      if (dropAsked && dropAsked.key === key) dropAsked.known = effect;
    });
  }
  return dropAsked;
}

function dropFolder(event) {
  const target = event.target.closest('[data-index]');
  const item = target ? itemAt(Number(target.dataset.index)) : null;
  return item && item.folder ? child(state.folder, item.name) : state.folder;
}

function onDragOver(event) {
  if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
  event.preventDefault();
  const asked = dropEffectFor(dropFolder(event));
  const effect = asked.known;
  const allowed = effect === undefined || (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) !== 0;
  event.dataTransfer.dropEffect = !allowed             ? 'none' :
      effect & DROPEFFECT_COPY || effect === undefined ? 'copy' :
                                                         'move';
  $('view').classList.toggle('drop-target', allowed);
  $('view').classList.toggle('drop-refused', !allowed);
}

function endDrag() {
  dropAsked = null;
  $('view').classList.remove('drop-target', 'drop-refused');
}

async function onDrop(event) {
  if (!event.dataTransfer || !event.dataTransfer.files.length) return;
  event.preventDefault();
  const folder = dropFolder(event);
  endDrag();
  await upload(folder, Array.from(event.dataTransfer.files));
}

async function upload(folder, files) {
  const form = new FormData();
  for (const file of files) form.append('file', file, file.name);
  setStatus(`Copying ${files.length} file${files.length === 1 ? '' : 's'} to ${
      formatPath(folder)}\u2026`);
  const answer = await call('POST', 'upload', folder, [], {}, form);
  await load(state.folder, {keep: true});
  if (!answer.ok)
    setStatus(failureText(answer.json));
  else
    setStatus(
        `Copied ${files.length} file${files.length === 1 ? '' : 's'} to ${formatPath(folder)}`);
}

// ---- Column chooser

async function showChooser() {
  if (!state.allColumns) {
    state.allColumns = true;
    await load(state.folder, {keep: true});
  }
  const chooser = $('chooser');
  chooser.replaceChildren();
  for (const column of state.columns) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = state.shown.has(column.title);
    box.disabled = column === state.columns[0];
    box.addEventListener('change', () => {
      if (box.checked)
        state.shown.add(column.title);
      else
        state.shown.delete(column.title);
      render();
    });
    label.append(box, document.createTextNode(` ${column.title}`));
    chooser.append(label);
  }
  const button = $('columns').getBoundingClientRect();
  chooser.style.left = `${button.left}px`;
  chooser.style.top = `${button.bottom + 2}px`;
  chooser.hidden = false;
}

// ---- Live refresh

function listen() {
  const events = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
  let pending = null;
  events.addEventListener('open', () => {
    document.body.dataset.live = '1';
  });
  events.addEventListener('error', () => {
    document.body.dataset.live = '0';
  });
  events.addEventListener('change', () => {
    // A burst of notifications is one refresh, soon after its first: a folder that changes
    // all the time is still refreshed.
    if (pending !== null) return;
    pending = setTimeout(() => {
      pending = null;
      if (state.renaming === null) load(state.wanted, {keep: true});
      for (const node of treeNodes.values())
        if (node.expanded) fillTree(node);
    }, 150);
  });
}

// ---- Events

function itemIndexOf(event) {
  const target = event.target.closest('[data-index]');
  return target ? Number(target.dataset.index) : -1;
}

function onKey(event) {
  if (state.renaming !== null) return;
  const icons = state.mode === 'icons';
  const perRow = icons ? Math.max(1, Math.floor($('scroller').clientWidth / TILE_SIZE)) : 1;
  const focus = state.focus;
  const moves = {
    ArrowDown: perRow,
    ArrowUp: -perRow,
    ArrowRight: icons ? 1 : 0,
    ArrowLeft: icons ? -1 : 0,
    PageDown: 20 * perRow,
    PageUp: -20 * perRow,
  };
  if (event.key in moves) {
    event.preventDefault();
    if (!moves[event.key]) return;
    const next =
        focus < 0 ? 0 : Math.max(0, Math.min(state.items.length - 1, focus + moves[event.key]));
    select(next, {range: event.shiftKey});
    if (!event.shiftKey) state.focus = next;
  } else if (event.key === 'Home' || event.key === 'End') {
    event.preventDefault();
    select(event.key === 'Home' ? 0 : state.items.length - 1);
  } else if (event.key === 'Enter') {
    event.preventDefault();
    if (focus >= 0) open(focus);
  } else if (event.key === 'F2') {
    event.preventDefault();
    if (focus >= 0) beginRename(itemAt(focus).name);
  } else if (event.key === 'Delete') {
    event.preventDefault();
    remove([...state.selected]);
  } else if (event.key === 'Backspace') {
    event.preventDefault();
    up();
  } else if (event.key === 'a' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    state.selected = new Set(state.items.map((item) => item.name));
    redrawSelection();
  }
}

function start() {
  const root = treeNode([], 'Namespace');
  const list = document.createElement('ul');
  list.append(root);
  $('tree').append(list);
  expand(treeNodes.get('/'));

  const scroller = $('scroller');
  scroller.addEventListener('scroll', () => drawVisible());
  window.addEventListener('resize', () => drawVisible());
  const rows = $('rows');
  scroller.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const index = itemIndexOf(event);
    if (index < 0) {
      state.selected = new Set();
      redrawSelection();
    } else {
      select(index, {toggle: event.ctrlKey || event.metaKey, range: event.shiftKey});
    }
  });
  rows.addEventListener('dblclick', (event) => {
    const index = itemIndexOf(event);
    if (index >= 0) open(index);
  });
  $('view').addEventListener('contextmenu', (event) => {
    event.preventDefault();
    const index = itemIndexOf(event);
    if (index >= 0 && !state.selected.has(itemAt(index).name)) select(index);
    if (index < 0) {
      state.selected = new Set();
      redrawSelection();
    }
    showMenu(event.clientX, event.clientY, index < 0 ? [] : [...state.selected]);
  });
  $('view').addEventListener('keydown', onKey);
  $('view').addEventListener('dragover', onDragOver);
  $('view').addEventListener('dragleave', (event) => {
    if (!$('view').contains(event.relatedTarget)) endDrag();
  });
  $('view').addEventListener('drop', onDrop);
  document.addEventListener('mousedown', (event) => {
    if (!event.target.closest('.menu')) hideMenus();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') hideMenus();
  });
  $('up').addEventListener('click', up);
  $('new-folder').addEventListener('click', newFolder);
  $('download').addEventListener('click', () => download(selectedItems()));
  $('view-mode').addEventListener('change', (event) => {
    state.mode = event.target.value;
    render();
  });
  $('columns').addEventListener('click', (event) => {
    event.stopPropagation();
    showChooser();
  });
  $('address').addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    navigate(event.target.value.split('/').filter(Boolean));
  });
  listen();
  load([]);
}

start();
