#!/usr/bin/python3
"""The web view in a real browser: Debian's Chromium, headless, driven through chromedriver.

Run by end_to_end_test (TheWebViewWorksInAHeadlessBrowser) with the address `serve` printed,
the workspace the service serves, the emulator (to compare the page with what ls says) and the
folder for the screenshot. It asks its runner to stop and start the service by writing
"stop-service" or "start-service" on a line of its own and waiting for "ok". Every check says
what it proves; the first failure ends the run with a non-zero status.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

WAIT_SECONDS = 20
# A listing of many items takes a sanitizer build far longer.
MANY_ITEMS_WAIT_SECONDS = 150
MANY_ITEMS = 10_000
# Markup in a name the workspace can hold (a Windows name has no "<"): as HTML it would be an
# image whose failure runs a script.
HOSTILE_NAME = "&lt;img src=x onerror=alert(1)&gt;"


class Run:
    def __init__(self, url, workspace, emulator, artifacts):
        self.url = url
        self.workspace = workspace
        self.emulator = emulator
        self.artifacts = artifacts
        parts = urllib.parse.urlsplit(url)
        self.origin = f"{parts.scheme}://{parts.netloc}"
        self.token = urllib.parse.parse_qs(parts.query)["token"][0]
        self.profile = tempfile.mkdtemp(prefix="tarn-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in (
            "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--window-size=1280,800", f"--user-data-dir={self.profile}",
            # Loopback only: nothing else resolves, and nothing runs in the background.
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--disable-background-networking", "--disable-component-update", "--no-first-run",
            "--disable-sync", "--disable-default-apps", "--disable-extensions",
        ):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(MANY_ITEMS_WAIT_SECONDS)

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the page

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, what, condition, seconds=WAIT_SECONDS):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(
                lambda _: condition())
        except Exception as error:
            raise AssertionError(f"waited in vain for {what}") from error

    def names(self):
        """The names of the rows drawn, top to bottom."""
        return self.js("""return [...document.querySelectorAll('#rows [data-index]')]
            .sort((a, b) => a.dataset.index - b.dataset.index).map((row) => row.dataset.name);""")

    def row(self, name):
        for element in self.driver.find_elements(By.CSS_SELECTOR, "#rows [data-index]"):
            if element.get_attribute("data-name") == name:
                return element
        raise AssertionError(f"no row {name!r} among {self.names()}")

    def listed(self, path, seconds=WAIT_SECONDS):
        """Waits until the page shows the folder `path` listed in full."""
        self.wait(f"{path} listed", seconds=seconds, condition=lambda: self.js(
            "return document.body.dataset.path === arguments[0] && "
            "document.body.dataset.state === 'ready' && window.viewTimings.complete !== undefined",
            path))

    def go(self, path, seconds=WAIT_SECONDS):
        """Types `path` into the address bar, whole (a listing that ends meanwhile rewrites the
        bar), and waits for its listing."""
        address = self.driver.find_element(By.ID, "address")
        address.click()
        self.js("arguments[0].value = arguments[1]", address, path)
        address.send_keys(Keys.ENTER)
        self.listed(path, seconds)

    def cell(self, name, title):
        """The text of `name`'s cell under `title`, or None while its row is not drawn; read in
        one script, since a live refresh may draw the rows again between two reads."""
        return self.js("""const index = state.shown
                ? shownColumns().findIndex((column) => column.title === arguments[1]) : -1;
            const row = [...document.querySelectorAll('#rows [data-index]')]
                .find((row) => row.dataset.name === arguments[0]);
            const cell = row && index >= 0 ? row.querySelectorAll('.cell')[index] : null;
            return cell ? cell.innerText : null;""", name, title)

    def click(self, name, how="click"):
        """Clicks the row of `name` ("click", "double_click" or "context_click")."""
        self.click_found(lambda: self.row(name), how)

    def click_header(self, title):
        self.click_found(lambda: self.driver.find_element(
            By.CSS_SELECTOR, f'#header .cell[data-title="{title}"]'))

    def click_found(self, find, how="click"):
        """Clicks what `find` answers; what a live refresh redrew meanwhile is found again."""
        for _ in range(5):
            try:
                getattr(ActionChains(self.driver), how)(find()).perform()
                return
            except StaleElementReferenceException:
                time.sleep(0.1)
        raise AssertionError("what was to be clicked kept being redrawn")

    def type_name(self, name):
        """Types `name` over the name the box that edits it in place selects, and Enter."""
        self.wait("the name box", lambda: self.js(
            "return document.activeElement && document.activeElement.classList.contains('rename')"))
        self.press(name, Keys.ENTER)

    def menu_entry(self, caption):
        for entry in self.driver.find_elements(By.CSS_SELECTOR, "#menu .entry"):
            if entry.get_attribute("data-caption") == caption:
                return entry
        raise AssertionError(f"no menu entry {caption!r}")

    def press(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    # ---- outside the page

    def emulator_names(self, path, *options):
        run = subprocess.run([self.emulator, "ls", path, "--json", *options],
                             capture_output=True, text=True, check=True,
                             timeout=MANY_ITEMS_WAIT_SECONDS)
        return [item["name"] for item in json.loads(run.stdout)["items"]]

    def request(self, path, headers=None, method="GET", body=None):
        """The status of a request the page did not make."""
        request = urllib.request.Request(self.origin + path, headers=headers or {}, method=method,
                                         data=body)
        try:
            with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def tell_runner(self, what):
        print(what, flush=True)
        answer = sys.stdin.readline().strip()
        if answer != "ok":
            raise AssertionError(f"the runner could not {what}: {answer}")


def check_requests_without_the_token_or_from_elsewhere_are_refused(run):
    token = f"token={run.token}"
    cases = [
        ("no token", "/", {}),
        ("a wrong token", "/api/list?token=" + "0" * len(run.token), {}),
        ("a token of another length", "/?token=" + run.token[:-1], {}),
        ("another origin", f"/api/list?{token}", {"Origin": "http://evil.example"}),
        ("another site's fetch", f"/api/list?{token}", {"Sec-Fetch-Site": "cross-site"}),
        ("another host name", f"/api/list?{token}", {"Host": "evil.example"}),
    ]
    for name, path, headers in cases:
        status, body = run.request(path, headers)
        assert (status, body) == (403, b""), f"{name}: {status} {body[:80]!r}"
    status, _ = run.request(f"/api/list?{token}")
    assert status == 200, f"the token alone: {status}"


def check_the_sample_workspace_is_shown_with_its_tree(run):
    run.driver.get(run.url)
    run.listed("/")
    assert run.names() == run.emulator_names("/"), (run.names(), run.emulator_names("/"))
    assert HOSTILE_NAME in run.names(), run.names()
    # A name is text: the row shows it as it is, holds no element it would make, and no script ran.
    assert run.row(HOSTILE_NAME).text.startswith(HOSTILE_NAME), run.row(HOSTILE_NAME).text
    assert run.row(HOSTILE_NAME).find_elements(By.TAG_NAME, "img") == []
    assert run.js("return window.alerted") is None
    run.wait("the tree's first level", lambda: run.js(
        "return [...document.querySelectorAll('#tree .node')].map((n) => n.lastChild.textContent)"
        ".includes('Projects')"))
    run.js("[...document.querySelectorAll('#tree .node')].find((n) => n.lastChild.textContent === 'Projects').click()")
    run.listed("/Projects")
    assert run.driver.find_element(By.ID, "address").get_attribute("value") == "/Projects"
    titles = [cell.text for cell in run.driver.find_elements(By.CSS_SELECTOR, "#header .cell")]
    assert titles[:4] == ["Name", "Size", "Date modified", "Type"], titles
    run.driver.save_screenshot(os.path.join(run.artifacts, "web-view-details.png"))


def check_an_empty_folder_shows_its_text(run):
    run.click("Empty", "double_click")
    run.listed("/Projects/Empty")
    empty = run.driver.find_element(By.ID, "empty")
    assert empty.is_displayed() and empty.text == "This folder is empty.", empty.text
    run.driver.find_element(By.ID, "view").click()
    run.press(Keys.BACKSPACE)
    run.listed("/Projects")


def check_a_header_click_sorts_through_the_namespace(run):
    for title in ("Size", "Date modified"):
        run.click_header(title)
        run.listed("/Projects")
        run.wait(f"sorted by {title}", lambda: run.names() == run.emulator_names(
            "/Projects", "--sort", title))
        run.click_header(title)
        run.wait(f"sorted by {title}, descending", lambda: run.names() == run.emulator_names(
            "/Projects", "--sort", title, "--descending"))


def check_the_context_menu_renames_in_place(run):
    before = set(os.listdir(os.path.join(run.workspace, "Projects")))
    run.click("Roadmap.md", "context_click")
    run.wait("the menu", lambda: run.driver.find_element(By.ID, "menu").is_displayed())
    # Submenus, the default entry and the entries' verbs come from the namespace.
    assert run.menu_entry("Open").get_attribute("class").split().count("default") == 1
    assert run.driver.find_elements(By.CSS_SELECTOR, "#menu .entry .sub")
    run.menu_entry("Rename").click()
    run.type_name("Plan.md")
    run.wait("the new name", lambda: "Plan.md" in run.names())
    after = set(os.listdir(os.path.join(run.workspace, "Projects")))
    assert after == before - {"Roadmap.md"} | {"Plan.md"}, after


def check_a_new_folder_is_named_in_place_and_deleted_with_the_key(run):
    projects = os.path.join(run.workspace, "Projects")
    run.driver.find_element(By.ID, "new-folder").click()
    run.type_name("Drafts")
    run.wait("the folder named", lambda: "Drafts" in run.names())
    assert os.path.isdir(os.path.join(projects, "Drafts"))
    run.click("Drafts")
    run.press(Keys.DELETE)
    run.wait("the folder gone", lambda: "Drafts" not in run.names())
    assert not os.path.exists(os.path.join(projects, "Drafts"))


def check_an_upload_and_its_download_keep_every_byte(run):
    content = bytes(range(256)) * 64 + b"end"
    # What a drop from the desktop hands the page: a DataTransfer of files.
    effect = run.js("""
        const [bytes, folder] = arguments;
        const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], 'upload.bin'));
        const target = [...document.querySelectorAll('#rows [data-index]')]
            .find((row) => row.dataset.name === folder);
        target.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
        window.droppedOn = data;
        return fetch(apiUrl('dragover', [...state.folder, folder]), { method: 'POST' })
            .then((answer) => answer.json()).then((json) => json.effect);""",
        base64.b64encode(content).decode(), "Apollo")
    assert effect & 1, f"the folder would take no copy: {effect}"
    run.js("""
        const target = [...document.querySelectorAll('#rows [data-index]')]
            .find((row) => row.dataset.name === arguments[0]);
        target.dispatchEvent(new DragEvent('drop', { dataTransfer: window.droppedOn, bubbles: true, cancelable: true }));""",
        "Apollo")
    uploaded = os.path.join(run.workspace, "Projects", "Apollo", "upload.bin")
    run.wait("the uploaded file", lambda: os.path.exists(uploaded) and open(uploaded, "rb").read() == content)
    run.wait("the staging folder removed", lambda: not [
        name for name in os.listdir(tempfile.gettempdir()) if name.startswith("tarn-staging-")])
    run.go("/Projects/Apollo")
    downloaded = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(apiUrl('download', state.folder, ['upload.bin'])).then((answer) => answer.arrayBuffer())
            .then((buffer) => done(btoa(String.fromCharCode(...new Uint8Array(buffer)))));""")
    assert base64.b64decode(downloaded) == content


def multipart(name, content):
    boundary = "tarn-upload-boundary"
    body = (f'--{boundary}\r\nContent-Disposition: form-data; name="file"; filename="{name}"\r\n'
            f"Content-Type: application/octet-stream\r\n\r\n").encode() + content + \
        f"\r\n--{boundary}--\r\n".encode()
    return body, {"Content-Type": f"multipart/form-data; boundary={boundary}"}


def check_refused_transfers_write_nothing_anywhere(run):
    apollo = os.path.join(run.workspace, "Projects", "Apollo")
    before = sorted(os.listdir(apollo))
    query = f"/api/upload?token={run.token}&p=Projects&p=Apollo"
    cases = [
        # The runner's serve takes at most 1 MiB an upload (--max-upload 1).
        ("over the limit", "big.bin", b"x" * (1024 * 1024 + 1), 413),
        ("a name that leaves the staging folder", "../escape.txt", b"x", 400),
        ("a name with a Windows separator", "a\\b.txt", b"x", 400),
    ]
    for name, file_name, content, status in cases:
        body, headers = multipart(file_name, content)
        got, answer = run.request(query, headers, "POST", body)
        assert got == status, f"{name}: {got} {answer[:200]!r}"
        assert json.loads(answer)["error"]["text"], name
    assert sorted(os.listdir(apollo)) == before
    # A browser takes one file a download: a folder is refused.
    status, answer = run.request(f"/api/download?token={run.token}&p=Projects&n=Apollo")
    assert status == 400 and json.loads(answer)["error"]["text"], (status, answer[:200])
    assert not os.path.exists(os.path.join(run.workspace, "Projects", "escape.txt"))
    run.wait("the staging folders removed", lambda: not [
        name for name in os.listdir(tempfile.gettempdir()) if name.startswith("tarn-staging-")])


def check_a_change_on_disk_appears_without_reloading(run):
    run.go("/")
    run.wait("the event stream", lambda: run.js("return document.body.dataset.live") == "1")
    run.js("window.sameDocument = true")
    before = run.cell("Welcome.md", "Size")
    assert before is not None, f"no row Welcome.md among {run.names()}"
    # The service tells of a change once it watches the file; until then a write goes unseen, so
    # the file grows until the page shows a new size.
    kilobytes = iter(range(40, 10_000))

    def grown():
        with open(os.path.join(run.workspace, "Welcome.md"), "w") as welcome:
            welcome.write("x" * 1024 * next(kilobytes))
        time.sleep(0.2)
        return run.cell("Welcome.md", "Size") not in (None, before)
    run.wait("the new size", grown)
    assert run.js("return window.sameDocument") is True


def check_large_icons_draw_thumbnails_and_icons(run):
    def drawn(name):
        return run.js("""const tile = [...document.querySelectorAll('.tile')]
            .find((tile) => tile.dataset.name === arguments[0]);
            const image = tile && tile.querySelector('img');
            return image ? [image.naturalWidth, image.naturalHeight] : null;""", name)
    run.go("/Pictures")
    run.driver.find_element(By.CSS_SELECTOR, "#view-mode option[value=icons]").click()
    run.wait("a thumbnail", lambda: (drawn("Checkerboard.png") or [0])[0] > 48)
    # A folder has no thumbnail: its tile shows the folder's icon.
    run.go("/Projects")
    run.wait("a folder's icon", lambda: drawn("Apollo") == [48, 48])
    run.driver.find_element(By.CSS_SELECTOR, "#view-mode option[value=details]").click()


def check_a_stopped_service_is_shown_and_the_view_recovers(run):
    run.tell_runner("stop-service")
    address = run.driver.find_element(By.ID, "address")
    address.click()
    run.js("arguments[0].value = '/Projects'", address)
    address.send_keys(Keys.ENTER)
    banner = run.driver.find_element(By.ID, "banner")
    run.wait("the failure", lambda: banner.is_displayed())
    assert "could not be read" in banner.text, banner.text
    run.tell_runner("start-service")
    run.wait("the recovery", lambda: not banner.is_displayed())
    run.listed("/Projects")
    assert "Apollo" in run.names()


def check_ten_thousand_items_scroll_with_few_rows(run):
    many = os.path.join(run.workspace, "Many")
    os.mkdir(many)
    for i in range(MANY_ITEMS):
        open(os.path.join(many, f"item {i:05}.txt"), "w").close()
    # Each step says it is done, which tells the runner the run goes on.
    started = time.monotonic()
    run.emulator_names("/Many")
    listing_ms = (time.monotonic() - started) * 1000
    print(f"listed {MANY_ITEMS} items with ls", flush=True)
    run.go("/Many", MANY_ITEMS_WAIT_SECONDS)
    print(f"listed {MANY_ITEMS} items in the page", flush=True)
    timings = run.js("return window.viewTimings")
    assert timings["count"] == MANY_ITEMS, timings
    intervals = run.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const scroller = document.getElementById('scroller');
        const intervals = [];
        let last = performance.now();
        let most = 0;
        function step(now) {
          intervals.push(now - last);
          last = now;
          most = Math.max(most, document.querySelectorAll('#rows [data-index]').length);
          scroller.scrollTop += 400;
          if (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight) requestAnimationFrame(step);
          else done({ intervals: intervals.slice(1), most });
        }
        requestAnimationFrame(step);""")
    rows = intervals["most"]
    assert rows < 200, f"{rows} row elements for {MANY_ITEMS} items"
    ordered = sorted(intervals["intervals"])
    p95 = ordered[int(len(ordered) * 0.95)]
    print(f"figures: listing {MANY_ITEMS} items by ls {listing_ms:.0f} ms; the page's first rows "
          f"{timings['firstRows']:.0f} ms, all rows {timings['complete']:.0f} ms; scroll p95 "
          f"requestAnimationFrame interval {p95:.1f} ms over {len(ordered)} frames; at most "
          f"{rows} row elements", flush=True)


CHECKS = [
    check_requests_without_the_token_or_from_elsewhere_are_refused,
    check_the_sample_workspace_is_shown_with_its_tree,
    check_an_empty_folder_shows_its_text,
    check_a_header_click_sorts_through_the_namespace,
    check_the_context_menu_renames_in_place,
    check_a_new_folder_is_named_in_place_and_deleted_with_the_key,
    check_an_upload_and_its_download_keep_every_byte,
    check_refused_transfers_write_nothing_anywhere,
    check_a_change_on_disk_appears_without_reloading,
    check_large_icons_draw_thumbnails_and_icons,
    check_a_stopped_service_is_shown_and_the_view_recovers,
    check_ten_thousand_items_scroll_with_few_rows,
]


def main():
    url, workspace, emulator, artifacts = sys.argv[1:5]
    # A name that would be markup, on disk before the page first lists its folder.
    open(os.path.join(workspace, HOSTILE_NAME), "w").close()
    run = Run(url, workspace, emulator, artifacts)
    run.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
        "source": "window.alert = () => { window.alerted = true; };"})
    failed = 0
    try:
        for check in CHECKS:
            try:
                check(run)
                print(f"ok: {check.__name__}", flush=True)
            except Exception as error:  # the first failure ends the run, with what the page showed
                failed = 1
                print(f"FAILED: {check.__name__}: {error!r}", flush=True)
                run.driver.save_screenshot(os.path.join(artifacts, "web-view-failure.png"))
                shown = run.js("""return {status: document.getElementById('status').textContent,
                    banner: document.getElementById('banner').textContent, path: document.body.dataset.path,
                    state: document.body.dataset.state, timings: window.viewTimings}""")
                print(f"  the page showed: {shown!r}", flush=True)
                break
    finally:
        run.close()
    return failed


if __name__ == "__main__":
    sys.exit(main())
