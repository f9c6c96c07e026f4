// A pad's list as a pick list: the entry shown, and once opened its entries.
// A pick by click or Enter reports the entry even when it is the one shown
// (so the entry shown at start can be applied); arrowing through an open
// list only previews, and Escape or leaving the list applies nothing.
export class PickList {
    // onPick(index) is called for each pick of a person.
    constructor(name, onPick) {
        this.onPick = onPick;
        this.items = [];
        this.selection = -1;
        this.preview = -1;
        const element = document.createElement("div");
        element.className = "list";
        element.tabIndex = 0;
        element.setAttribute("role", "combobox");
        element.setAttribute("aria-haspopup", "listbox");
        element.setAttribute("aria-expanded", "false");
        element.setAttribute("aria-label", name);
        element.title = `${name}: pick an entry to apply it`;
        this.current = document.createElement("span");
        this.current.className = "list-current";
        this.entries = document.createElement("ul");
        this.entries.className = "list-entries";
        this.entries.setAttribute("role", "listbox");
        this.entries.hidden = true;
        element.append(this.current, this.entries);
        element.addEventListener("click", (event) => {
            const entry = event.target.closest("[data-index]");
            if (entry && this.isOpen())
                this.pick(Number(entry.dataset.index));
            else
                this.toggle();
        });
        element.addEventListener("keydown", (event) => this.key(event));
        element.addEventListener("focusout", (event) => {
            if (!element.contains(event.relatedTarget))
                this.close();
        });
        this.element = element;
    }

    isOpen() { return !this.entries.hidden; }

    toggle() {
        if (this.isOpen())
            this.close();
        else
            this.open();
    }

    open() {
        if (!this.items.length)
            return;
        this.entries.hidden = false;
        this.element.setAttribute("aria-expanded", "true");
        this.setPreview(this.selection >= 0 ? this.selection : 0);
    }

    close() {
        this.entries.hidden = true;
        this.element.setAttribute("aria-expanded", "false");
        this.setPreview(-1);
    }

    pick(index) {
        this.close();
        if (index >= 0 && index < this.items.length)
            this.onPick(index);
    }

    key(event) {
        const open = this.isOpen();
        const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 5, PageUp: -5 };
        if (event.key in moves) {
            event.preventDefault();
            if (!open)
                this.open();
            else
                this.setPreview(Math.max(0, Math.min(this.items.length - 1, this.preview + moves[event.key])));
        } else if (event.key === "Home" || event.key === "End") {
            if (!open)
                return;
            event.preventDefault();
            this.setPreview(event.key === "Home" ? 0 : this.items.length - 1);
        } else if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            if (open)
                this.pick(this.preview);
            else
                this.open();
        } else if (event.key === "Escape" && open) {
            event.preventDefault();
            this.close();
        }
    }

    setPreview(index) {
        this.preview = index;
        for (const entry of this.entries.children)
            entry.classList.toggle("previewed", Number(entry.dataset.index) === index);
        const shown = this.entries.children[index];
        if (shown) {
            this.element.setAttribute("aria-activedescendant", shown.id);
            shown.scrollIntoView({ block: "nearest" });
        } else {
            this.element.removeAttribute("aria-activedescendant");
        }
    }

    // items and selection as the host's model has them.
    set(items, selection) {
        if (items.length !== this.items.length || items.some((text, i) => text !== this.items[i])) {
            this.items = [...items];
            const base = `${this.element.dataset.widget ?? "list"}-entry-`.replace(/[^\w-]/g, "_");
            this.entries.replaceChildren(...items.map((text, index) => {
                const entry = document.createElement("li");
                entry.id = `${base}${index}`;
                entry.setAttribute("role", "option");
                entry.dataset.index = String(index);
                entry.textContent = text;
                return entry;
            }));
            if (this.isOpen())
                this.setPreview(Math.min(this.preview, items.length - 1));
        }
        this.selection = selection;
        for (const entry of this.entries.children)
            entry.setAttribute("aria-selected", String(Number(entry.dataset.index) === selection));
        this.current.textContent = items[selection] ?? (items.length ? "—" : "(empty)");
    }
}
