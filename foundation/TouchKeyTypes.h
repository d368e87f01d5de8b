#pragma once

// The kinds and codes of touch keys, shared by the key controls, the keyboard model and the till
// configuration's key preview.

// How a key is drawn: its kind decides the marks and whether it has a face at all.
enum TKeyType { ktEmpty = 0, ktFixed = 1, ktItem = 2, ktFunction = 3, ktSwitch = 4 };

// Action codes of a key (N_CODE) and of a macro step (N_ACTION), as the tills' touch buttons know them.
enum TActionType {
    atNone = 0,
    atFixed = 1,
    atProduct = 2,
    atProdWindow = 3,
    atFunction = 4,
    atFuncWindow = 5,
    atProdGroup = 6,
    atKbdSwitch = 7,
    atMacro = 8,
    atExtFunction = 9,
    atPayment = 10,
    atDisabledItem = 11
};

// The kind a key gets when `code` becomes its action code; unknown codes give an empty key.
constexpr TKeyType KeyTypeOfActionCode(int code)
{
    switch (code) {
    case atFixed:
        return ktFixed;
    case atProduct:
    case atFunction:
    case atMacro:
    case atExtFunction:
    case atPayment:
    case atDisabledItem:
        return ktItem;
    case atProdWindow:
    case atFuncWindow:
    case atProdGroup:
        return ktFunction;
    case atKbdSwitch:
        return ktSwitch;
    default:
        return ktEmpty;
    }
}

// The states a key is drawn in.
enum TButtonState { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

// Where a key's picture sits beside its caption.
enum TButtonLayout { blGlyphLeft = 0, blGlyphRight = 1, blGlyphTop = 2, blGlyphBottom = 3, blGlyphNone = 4 };
