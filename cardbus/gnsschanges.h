#pragma once
// A GNSS card's status replies taken into its record: the values watched
// before the decoder runs, the decoder, the reply count at the end of the
// status cycle, and the records the differences give, in the order the
// operators see them. Plain functions over one Card and one ChangeReport;
// the worker's handlers (portprocess_gnss.cpp) add the card's appearance and
// the emit step.

#include <QByteArray>

class Card;
class ChangeReport;

// 44h. Returns the decoder's result: 0 refused (nothing reported), 1 taken,
// 3 taken and counted as a reply (the card is then answered). Records, in
// this order: 711 the mode (channel -1, its name); 711 the manual channel
// (channel = the new one, no text); 717 measMode; 719 SMAmode; 720 the
// selected systems (channel = the new mask, text = the names); then per
// channel 715 (power came on), alarm 716 (yellow LED), 718 (wait to restore).
int takeGnssStat1(Card& card, const QByteArray& frame, ChangeReport& report);

// 45h. Returns 0 refused or 1 taken; counts no reply. Per port (channel =
// port) 721 ptpClock, 722 syncE, 723 qlMode, 724 speedSet, each with the new
// value as text.
int takeGnssStat2(Card& card, const QByteArray& frame, ChangeReport& report);
