<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Quorvel</name>
    <message>
        <source>Colour A</source>
        <translation>色 A</translation>
    </message>
    <message>
        <source>Colour B</source>
        <translation>色 B</translation>
    </message>
    <message>
        <source>Colour C, the mix of A and B</source>
        <translation>色 C（A と B の合成色）</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>赤</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>緑</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>青</translation>
    </message>
    <message>
        <source>Pick colour A from the screen</source>
        <translation>画面から色 A を取る</translation>
    </message>
    <message>
        <source>Pick colour B from the screen</source>
        <translation>画面から色 B を取る</translation>
    </message>
    <message>
        <source>Drag over the screen to pick a colour, or press Space and move with the arrow keys; Enter takes the colour, Escape gives it up</source>
        <translation>画面の上までドラッグして色を取ります。Space キーを押して矢印キーで動かすこともできます。Enter キーで決定、Escape キーで取り消します</translation>
    </message>
    <message>
        <source>Store A in favourite %1</source>
        <translation>A をお気に入り %1 に保存</translation>
    </message>
    <message>
        <source>Store B in favourite %1</source>
        <translation>B をお気に入り %1 に保存</translation>
    </message>
    <message>
        <source>Store C in favourite %1</source>
        <translation>C をお気に入り %1 に保存</translation>
    </message>
    <message>
        <source>Store colour A in this favourite</source>
        <translation>色 A をこのお気に入りに保存します</translation>
    </message>
    <message>
        <source>Store colour B in this favourite</source>
        <translation>色 B をこのお気に入りに保存します</translation>
    </message>
    <message>
        <source>Store colour C in this favourite</source>
        <translation>色 C をこのお気に入りに保存します</translation>
    </message>
    <message>
        <source>Favourite %1</source>
        <translation>お気に入り %1</translation>
    </message>
    <message>
        <source>Favourite colour %1</source>
        <translation>お気に入りの色 %1</translation>
    </message>
    <message>
        <source>Palette colour %1</source>
        <translation>パレットの色 %1</translation>
    </message>
    <message>
        <source>Double-click, or press Enter, to change this colour</source>
        <translation>ダブルクリックするか Enter キーを押すと、この色を変更できます</translation>
    </message>
    <message>
        <source>Favourites not saved</source>
        <translation>お気に入りを保存できませんでした</translation>
    </message>
    <message>
        <source>%1, red %2, green %3, blue %4</source>
        <translation>%1、赤 %2、緑 %3、青 %4</translation>
    </message>
    <message>
        <source>Contrast of A and B</source>
        <translation>色 A と色 B のコントラスト</translation>
    </message>
    <message>
        <source>Contrast of A and B by WCAG 2, with the levels it passes</source>
        <translation>WCAG 2 による色 A と色 B のコントラスト比と、満たす達成基準</translation>
    </message>
    <message>
        <source>APCA contrast, A on B and B on A</source>
        <translation>APCA コントラスト（B の上の A、A の上の B）</translation>
    </message>
    <message>
        <source>APCA lightness contrast: A as text on B, then B as text on A</source>
        <translation>APCA の明度コントラスト：B を背景にした文字色 A、次に A を背景にした文字色 B</translation>
    </message>
    <message>
        <source>Copy %1</source>
        <translation>%1 をコピー</translation>
    </message>
    <message>
        <source>Picking a colour from the screen</source>
        <translation>画面から色を選択中</translation>
    </message>
    <message>
        <source>Move the pointer to a colour and click, or move by one pixel with the arrow keys (ten with Shift) and press Enter; Escape gives the pick up.</source>
        <translation>ポインターを色の上に動かしてクリックするか、矢印キーで 1 ピクセルずつ（Shift で 10 ピクセル）動かして Enter を押します。Esc で選択をやめます。</translation>
    </message>
</context>
</TS>
