#pragma once
// The prescan preview: keeps the prescan image as a packed DIB and a display bitmap, shows it at
// one of five zoom steps (a screen pixel shows 8 / 2^step image pixels: 12.5 % to 200 %), scrolls
// it, zooms with the lens tool, scrolls with the hand tool and lets the arrow tool draw the
// scan-area frame. The frame, the main dialog's area in pixels and the basic page's fields move
// together. Client and image lengths convert as client = (image << step) / 8 and
// image = (client × 8) >> step.

#include "netsource/ui/CScrollTracker.h"
#include "platform/mfc/CWnd.h"

class CMainDlg;

class CPreview : public CWnd {
public:
    CPreview();
    ~CPreview() override;
    void SetMainDialog(CMainDlg* dialog) { m_pMainDlg = dialog; }

    /// Takes ownership of the packed DIB and shows it at the largest step at which the limiting
    /// side fits the window.
    void ShowImage(HGLOBAL dib);
    /// Rebuilds the display bitmap from other pixels of the same size.
    void SetImage(const void* bits, const BITMAPINFOHEADER* header);
    /// Drops image, display bitmap and frame; scroll and size 0, step 3; the window, when there
    /// is one, loses its scroll bars and is drawn again empty.
    void Reset();
    HGLOBAL GetDib() const { return m_hDib; }
    /// Image pixels per screen pixel: (2048 >> step) / 256.
    float GetScale() const;
    int ZoomStep() const { return m_nStep; }
    int ImageWidth() const { return m_nWidth; }
    int ImageHeight() const { return m_nHeight; }
    int ScrollX() const { return m_nScrollX; }
    int ScrollY() const { return m_nScrollY; }
    const RECT& Frame() const { return m_Tracker.m_rect; }

    void SetFrameTop(int y);
    void SetFrameLeft(int x);
    void SetFrameHeight(int h);
    void SetFrameWidth(int w);
    void SetZoom(unsigned step, int x, int y);
    void ScrollTo(int x, int y, bool noScroll);
    /// Keeps the moving edges of a tracked frame on the image, rounds them at step 4 and hands the
    /// area in image pixels to the main dialog.
    void AdjustFrame(int hit, RECT* rect);

    /// Creates the preview window in the rectangle (dialog client coordinates) of `parent`: a
    /// window of its own class, so that the mouse reaches it (a static passes clicks through).
    BOOL CreatePreview(const RECT& rect, CWnd* parent, UINT id);

    static constexpr int kWheelLines = 3;

    /// The fit step of an image in a client area (0 when even step 0 does not fit, at most 4).
    static int FitStep(int imageWidth, int imageHeight, int clientWidth, int clientHeight);
    static int ToClient(int imageLength, int step) { return (imageLength << step) / 8; }
    static int ToImage(int clientLength, int step) { return (clientLength * 8) >> step; }
    /// A colour cube for 24-bit images on a palette device: b³ entries for the largest b whose
    /// cube is below the device's palette size (at most 32768; b = 6 for 256); entry i has blue
    /// CubeLevel(i mod b - 1), red CubeLevel((i div b) mod b - 1), green CubeLevel(i div b² - 1)
    /// (the level arguments as bytes). Null for a palette of fewer than 8 entries.
    static HPALETTE CreateCubePalette(HDC hdc);
    /// The level of a cube step, given as the byte step - 1: 255 (step 0) gives 0, 0 gives 255,
    /// any other the byte with its bits reversed (128, 64, 192, 32, ...), so that the first
    /// steps spread over the whole range.
    static BYTE CubeLevel(BYTE step);
    HPALETTE Palette() const { return m_hPalette; }

protected:
    /// The new window takes input; both scroll bars are enabled with empty ranges.
    int OnCreate(LPCREATESTRUCT create);
    /// The cursor of the main dialog's tool over the image (see the .cpp), else the arrow.
    BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnPaint();
    /// Releases the display bitmap, the palette and a drag; the image stays until Reset.
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    /// Losing the mouse ends a hand drag or a frame being drawn as releasing the button does.
    void OnCaptureChanged(CWnd* window);
    /// The wheel scrolls the image as the scroll-bar arrows do, kWheelLines lines a notch: up and
    /// down, or left and right with Shift held.
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    /// Shows the cursor resource `id` of the source's module.
    static void ShowToolCursor(int id);
    /// One scroll request on one axis (SB_HORZ or SB_VERT).
    void ScrollBy(int bar, UINT code, UINT pos);
    /// The screen bitmap of top-down rows; `table` is the DIB's colour table (the header may be a
    /// copy, so the table is not looked for after it).
    void BuildDisplayBitmap(const unsigned char* bits, const BITMAPINFOHEADER& header,
                            const unsigned char* table);
    void DeleteDisplay();
    /// Both scroll bars with nothing to scroll: they are hidden.
    void ClearScrollBars();
    void DeletePalette();
    /// Selects the palette into the DC and realises it; the DC's previous palette, or null.
    HPALETTE SelectAndRealize(HDC dc) const;
    /// Drag and rubber band end: flags cleared before the capture goes, so that the capture
    /// change that follows finds nothing to end.
    void EndDrag(bool releaseCapture);
    void EndTracking();
    int ClientWidth() const;
    int ClientHeight() const;
    void FrameToArea();

    CMainDlg* m_pMainDlg = nullptr;
    HGLOBAL m_hDib = nullptr;
    int m_nStep = 3;
    bool m_bDragging = false;
    POINT m_Anchor{0, 0};
    bool m_bTracking = false;
    POINT m_TrackStart{0, 0};     ///< where the button went down
    int m_nTrackHit = 2;          ///< the handle being moved (a new frame: its bottom-right corner)
    RECT m_TrackFrom{0, 0, 0, 0}; ///< the frame when the button went down
    CScrollTracker m_Tracker;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nScrollX = 0, m_nScrollY = 0;
    int m_nWheelRest = 0; ///< wheel movement of less than a notch, kept for the next message
    HBITMAP m_hDisplay = nullptr;
    HPALETTE m_hPalette = nullptr;
};
