#pragma once
// The program's pictures, drawn in code: the program icon and the two buttons' pictures.
#include <QIcon>

// 32 x 32: a sheet of paper with lines of text and a quill.
QIcon appIcon();
// 18 x 18, normal and disabled: a question mark in a blue circle.
QIcon helpPicture();
// 18 x 18, normal and disabled: an open exit door with a green sign above it.
QIcon exitPicture();
