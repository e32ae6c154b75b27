#pragma once
// Whether the program under test was built with its fast paths over Qt's private data: where
// it was, they must be taken; where it was not, every caller must take Qt's own way.
#ifdef QUILLORA_QT_PRIVATE_API
constexpr bool kBuiltOnQtPrivateData = true;
#else
constexpr bool kBuiltOnQtPrivateData = false;
#endif
