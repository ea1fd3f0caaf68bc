// Image lists by handle: images of one size kept as ARGB, drawn with QPainter.
#include <kuv/commctrl.h>

#include <QBitmap>
#include <QImage>
#include <QPainter>

#include <mutex>
#include <unordered_map>

namespace kuv {

namespace {

// Keeps image lists behind integer handles, each list holding equally sized tiles with a mask
// beside each one. A call looks up its handle under the table lock, gets a shared pointer, and
// then works on the list's images under a second lock, g_dataMutex. Images added or replaced pass
// through split, which cuts a strip into tiles and turns masked pixels transparent, so drawing
// needs no separate mask step. Images and masks run in parallel by index, and overlay slots hold
// indexes into the same vector, so both must follow when images are removed.
struct ImageListData {
    int cx = 16, cy = 16;
    // Only ILC_MASK is looked at here; without it split ignores both a mask image and a key
    // colour.
    UINT flags = 0;
    // CLR_NONE means that ImageList_Draw fills nothing behind the image.
    COLORREF bk = CLR_NONE;
    std::vector<QImage> images;      // ARGB32 premultiplied, transparency applied
    std::vector<QImage> masks;       // the mask of each image (white = transparent), for ILD_MASK
    // Indexed by overlay number, holding an image index or -1 for an empty slot. Slot 0 stays
    // unused, since overlay number 0 in a draw style means no overlay.
    int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

struct Table {
    std::mutex m;
    std::unordered_map<HIMAGELIST, std::shared_ptr<ImageListData>> lists;
    // Counting up from a nonzero start leaves 0 free to mean failure.
    HIMAGELIST next = 0x10000;
};

Table& table() {
    // Allocated once and not deleted, so calls made while other statics are being destroyed still
    // find a live table.
    static auto* t = new Table;
    return *t;
}

// The returned shared pointer keeps the data alive after the table lock is released, even if
// another thread destroys the handle meanwhile. An unknown handle gives null.
std::shared_ptr<ImageListData> find(HIMAGELIST h) {
    Table& t = table();
    std::lock_guard lock(t.m);
    auto it = t.lists.find(h);
    return it == t.lists.end() ? nullptr : it->second;
}

// One lock per list would be finer; lists are small and rarely shared between threads.
std::mutex g_dataMutex;

// Splits a strip into images of the list's size, with the mask or mask colour applied.
bool split(ImageListData& d, const QImage& strip, const QImage* mask, const QRgb* maskColour,
           std::vector<QImage>* outImages, std::vector<QImage>* outMasks) {
    if (strip.isNull()) return false;
    // Columns left over at the right are dropped: width 50 with cx 16 gives 3 images. A strip
    // narrower than one image still gives one, padded with transparent pixels. The division relies
    // on cx being at least 1, which ImageList_Create and ImageList_SetIconSize enforce.
    const int n = std::max(1, strip.width() / d.cx);
    if (n > 4096) return false;
    // Unpremultiplied ARGB keeps the colour channels as they were, so the key colour can be
    // compared exactly.
    const QImage src = strip.convertToFormat(QImage::Format_ARGB32);
    const QImage msk = mask ? mask->convertToFormat(QImage::Format_ARGB32) : QImage();
    for (int k = 0; k < n; ++k) {
        QImage img(d.cx, d.cy, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QImage m(d.cx, d.cy, QImage::Format_ARGB32);
        m.fill(Qt::black);
        for (int y = 0; y < d.cy && y < src.height(); ++y) {
            for (int x = 0; x < d.cx && k * d.cx + x < src.width(); ++x) {
                // Column in the whole strip: for the third image (k = 2) with cx 16, x = 5 reads
                // column 37.
                const int sx = k * d.cx + x;
                QRgb px = src.pixel(sx, y);
                bool transparent = false;
                if (d.flags & ILC_MASK) {
                    // Alpha is left out of the comparison, so the key matches by RGB alone.
                    if (maskColour && (px & 0xFFFFFF) == (*maskColour & 0xFFFFFF)) transparent = true;
                    // A mask smaller than the strip is allowed; pixels beyond its edges count as
                    // opaque. Grey 128 and above is transparent, 127 and below is kept.
                    if (!msk.isNull() && sx < msk.width() && y < msk.height() && qGray(msk.pixel(sx, y)) > 127)
                        transparent = true;
                }
                if (transparent) {
                    px = 0;
                    m.setPixel(x, y, qRgb(255, 255, 255));
                } else if (qAlpha(px) == 0) {
                    // Pixels that arrive fully transparent are marked in the mask too, even for a
                    // list without ILC_MASK.
                    m.setPixel(x, y, qRgb(255, 255, 255));
                }
                img.setPixel(x, y, px);
            }
        }
        outImages->push_back(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        outMasks->push_back(m);
    }
    return true;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
    // 0 is the failure result. The lower bound also protects the division by cx in split.
    if (cx < 1 || cy < 1 || cx > 4096 || cy > 4096) return 0;
    auto d = std::make_shared<ImageListData>();
    d->cx = cx;
    d->cy = cy;
    d->flags = flags;
    // Just a reservation, clamped so that a negative or huge hint does no harm; the list still
    // starts empty.
    d->images.reserve(std::size_t(std::clamp(initial, 0, 1024)));
    Table& t = table();
    std::lock_guard lock(t.m);
    const HIMAGELIST h = t.next++;
    t.lists.emplace(h, std::move(d));
    return h;
}

bool ImageList_Destroy(HIMAGELIST list) {
    Table& t = table();
    std::lock_guard lock(t.m);
    // Drops the table's reference; a call already holding the shared pointer can finish on the old
    // data.
    return t.lists.erase(list) > 0;
}

bool ImageList_IsValid(HIMAGELIST list) { return find(list) != nullptr; }

int ImageList_Add(HIMAGELIST list, const QPixmap& image, const QPixmap* mask) {
    auto d = find(list);
    if (!d) return -1;
    std::lock_guard lock(g_dataMutex);
    const QImage m = mask ? mask->toImage() : QImage();
    // Collected apart from the list, so a failed split or a full list leaves it unchanged.
    std::vector<QImage> imgs, msks;
    if (!split(*d, image.toImage(), mask ? &m : nullptr, nullptr, &imgs, &msks)) return -1;
    if (d->images.size() + imgs.size() > 65535) return -1;
    // The result is the index of the first new image. With 5 images present, a strip of 3 returns
    // 5 and fills 5 to 7.
    const int first = int(d->images.size());
    d->images.insert(d->images.end(), imgs.begin(), imgs.end());
    d->masks.insert(d->masks.end(), msks.begin(), msks.end());
    return first;
}

int ImageList_AddMasked(HIMAGELIST list, const QPixmap& image, COLORREF maskColour) {
    auto d = find(list);
    if (!d) return -1;
    std::lock_guard lock(g_dataMutex);
    // COLORREF and QRgb store red and blue in opposite order, so the key is rebuilt channel by
    // channel.
    const QRgb key = qRgb(GetRValue(maskColour), GetGValue(maskColour), GetBValue(maskColour));
    std::vector<QImage> imgs, msks;
    if (!split(*d, image.toImage(), nullptr, &key, &imgs, &msks)) return -1;
    if (d->images.size() + imgs.size() > 65535) return -1;
    const int first = int(d->images.size());
    d->images.insert(d->images.end(), imgs.begin(), imgs.end());
    d->masks.insert(d->masks.end(), msks.begin(), msks.end());
    return first;
}

bool ImageList_Replace(HIMAGELIST list, int i, const QPixmap& image, const QPixmap* mask) {
    auto d = find(list);
    if (!d) return false;
    std::lock_guard lock(g_dataMutex);
    if (i < 0 || i >= int(d->images.size())) return false;
    const QImage m = mask ? mask->toImage() : QImage();
    std::vector<QImage> imgs, msks;
    if (!split(*d, image.toImage(), mask ? &m : nullptr, nullptr, &imgs, &msks)) return false;
    // Just the first tile of a wider strip is used. front() is valid because a successful split
    // yields at least one image.
    d->images[std::size_t(i)] = imgs.front();
    d->masks[std::size_t(i)] = msks.front();
    return true;
}

bool ImageList_Remove(HIMAGELIST list, int i) {
    auto d = find(list);
    if (!d) return false;
    std::lock_guard lock(g_dataMutex);
    // -1 empties the list but leaves the overlay slots as they are; ImageList_Draw checks their
    // range before use.
    if (i == -1) {
        d->images.clear();
        d->masks.clear();
        return true;
    }
    if (i < 0 || i >= int(d->images.size())) return false;
    d->images.erase(d->images.begin() + i);
    d->masks.erase(d->masks.begin() + i);
    // Indexes above the removed one move down. After removing image 2, an overlay on 5 becomes 4
    // and an overlay on 2 is emptied.
    for (int& o : d->overlays) {
        if (o == i) o = -1;
        else if (o > i) --o;
    }
    return true;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    auto d = find(list);
    if (!d) return 0;
    std::lock_guard lock(g_dataMutex);
    return int(d->images.size());
}

bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    auto d = find(list);
    if (!d) return false;
    if (cx) *cx = d->cx;
    if (cy) *cy = d->cy;
    return true;
}

bool ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
    auto d = find(list);
    if (!d || cx < 1 || cy < 1 || cx > 4096 || cy > 4096) return false;
    std::lock_guard lock(g_dataMutex);
    d->cx = cx;
    d->cy = cy;
    // Stored tiles have the old size, so they are dropped along with the overlays, even when the
    // new size equals the old.
    d->images.clear();
    d->masks.clear();
    for (int& o : d->overlays) o = -1;
    return true;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
    auto d = find(list);
    if (!d) return CLR_NONE;
    std::lock_guard lock(g_dataMutex);
    const COLORREF old = d->bk;
    d->bk = colour;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
    auto d = find(list);
    return d ? d->bk : CLR_NONE;
}

bool ImageList_SetOverlayImage(HIMAGELIST list, int i, int overlay) {
    auto d = find(list);
    if (!d || overlay < 1 || overlay > 15) return false;
    std::lock_guard lock(g_dataMutex);
    // -1 is accepted and empties the slot.
    if (i < -1 || i >= int(d->images.size())) return false;
    d->overlays[overlay] = i;
    return true;
}

bool ImageList_Draw(HIMAGELIST list, int i, QPainter* painter, int x, int y, UINT style) {
    auto d = find(list);
    if (!d || !painter || !painter->isActive()) return false;
    QImage img, msk, over;
    {
        // The QImage copies share their pixels, so taking them under the lock is cheap, and the
        // image drawing below runs without it.
        std::lock_guard lock(g_dataMutex);
        if (i < 0 || i >= int(d->images.size())) return false;
        img = d->images[std::size_t(i)];
        msk = d->masks[std::size_t(i)];
        // The overlay number sits in bits 8 to 11 of the style: 0x0200 selects slot 2.
        const int o = int((style & ILD_OVERLAYMASK) >> 8);
        if (o >= 1 && o <= 15 && d->overlays[o] >= 0 && d->overlays[o] < int(d->images.size()))
            over = d->images[std::size_t(d->overlays[o])];
        if (!(style & (ILD_TRANSPARENT | ILD_MASK)) && d->bk != CLR_NONE && d->bk != CLR_DEFAULT)
            painter->fillRect(QRect(x, y, d->cx, d->cy), colorFromColorRef(d->bk));
    }
    // Mask drawing ends here, so background, blending and overlay have no part in it.
    if (style & ILD_MASK) {
        // The mask: black where the image is, white elsewhere.
        QImage m(msk.size(), QImage::Format_ARGB32);
        for (int yy = 0; yy < msk.height(); ++yy)
            for (int xx = 0; xx < msk.width(); ++xx)
                m.setPixel(xx, yy, qGray(msk.pixel(xx, yy)) > 127 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        painter->drawImage(x, y, m);
        return true;
    }
    if (style & (ILD_BLEND25 | ILD_BLEND50)) {
        // Painting on b detaches it from the shared pixels, so the stored image keeps its colours.
        QImage b = img;
        QPainter p(&b);
        // SourceAtop keeps the destination's alpha, so the highlight tints the visible pixels and
        // leaves transparent ones clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor h = colorFromColorRef(GetSysColor(COLOR_HIGHLIGHT));
        // About half or a quarter of 255; ILD_BLEND50 wins when both bits are set.
        h.setAlpha((style & ILD_BLEND50) ? 128 : 64);
        p.fillRect(b.rect(), h);
        p.end();
        img = b;
    }
    painter->drawImage(x, y, img);
    // Drawn after the blend, so the overlay itself is not tinted.
    if (!over.isNull()) painter->drawImage(x, y, over);
    return true;
}

QPixmap ImageList_GetPixmap(HIMAGELIST list, int i) {
    auto d = find(list);
    if (!d) return QPixmap();
    QImage img;
    {
        std::lock_guard lock(g_dataMutex);
        if (i < 0 || i >= int(d->images.size())) return QPixmap();
        img = d->images[std::size_t(i)];
    }
    // The conversion runs on the shared copy, outside the lock.
    return QPixmap::fromImage(img);
}

} // namespace kuv
