<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>Wizard</name>
    <message>
        <source>Recognition Wizard</source>
        <translation>認識ウィザード</translation>
    </message>
    <message>
        <source>Score files (*.zmf)</source>
        <translation>ZMFﾌｧｲﾙ (*.zmf)</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; 戻る(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>次へ(&amp;N) &gt;</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Image:</source>
        <translation>画像:</translation>
    </message>
    <message>
        <source>Overall:</source>
        <translation>全体:</translation>
    </message>
    <message>
        <source>This image:</source>
        <translation>この画像:</translation>
    </message>
    <message>
        <source>Step:</source>
        <translation>処理:</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>保存先:</translation>
    </message>
    <message>
        <source>Files written:</source>
        <translation>作成したﾌｧｲﾙ:</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>準備中...</translation>
    </message>
    <message>
        <source>Recognition is done. Press [Finish] to open the score.</source>
        <translation>認識が終わりました。[完了] を押すと楽譜を開きます。</translation>
    </message>
    <message>
        <source>Images recognised:</source>
        <translation>認識した画像:</translation>
    </message>
    <message>
        <source>Do you want to stop the recognition?</source>
        <translation>認識処理を中止してもよろしいですか？</translation>
    </message>
    <message>
        <source>Recognition Error</source>
        <translation>認識エラー</translation>
    </message>
    <message>
        <source>This image could not be recognised.
Press OK to go on with the next image, or Cancel to stop the recognition.</source>
        <translation>この画像は認識できませんでした。
次の画像に進むときは OK を、認識を中止するときはキャンセルを押してください。</translation>
    </message>
    <message>
        <source>Do not show this message again</source>
        <translation>以後このメッセージを表示しない</translation>
    </message>
    <message>
        <source>The scanned pages are saved. Check the folder for the image files, then click [OK].</source>
        <translation>ｽｷｬﾝした結果を保存します。 ｲﾒｰｼﾞﾌｧｲﾙの保存先ﾌｫﾙﾀﾞを確認した後、[ OK ]ﾎﾞﾀﾝをｸﾘｯｸして下さい。</translation>
    </message>
    <message>
        <source>Open Image Files</source>
        <translation>ｲﾒｰｼﾞﾌｧｲﾙを開く</translation>
    </message>
    <message>
        <source>Choose where the pages of the score come from.</source>
        <translation>楽譜の画像をどこから読み込むか選んでください。</translation>
    </message>
    <message>
        <source>Scan them with a scanner</source>
        <translation>スキャナから読み込む</translation>
    </message>
    <message>
        <source>Load image files</source>
        <translation>画像ファイルを読み込む</translation>
    </message>
    <message>
        <source>Folder for scanned pages:</source>
        <translation>ｽｷｬﾝした画像の保存先:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>参照...</translation>
    </message>
    <message>
        <source>Scan the pages in the scanner's window. The scanned pages are listed here.</source>
        <translation>スキャナの画面で楽譜を読み込んでください。読み込んだページがここに並びます。</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>スキャン</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>追加...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>上へ</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>下へ</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>ﾌｧｲﾙの名前</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Check the file the recognised score is saved to. Press [Next] to start the recognition.</source>
        <translation>認識した楽譜を保存するﾌｧｲﾙを確認してください。[次へ] を押すと認識を始めます。</translation>
    </message>
    <message>
        <source>Scanner: </source>
        <translation>スキャナ: </translation>
    </message>
    <message>
        <source>Place the page and press [Scan].</source>
        <translation>原稿を置いて [スキャン] を押してください。</translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation>スキャンしています...</translation>
    </message>
    <message>
        <source>Pages scanned: %1</source>
        <translation>%1 ページをスキャンしました。</translation>
    </message>
    <message>
        <source>Select a Scanner</source>
        <translation>スキャナの選択</translation>
    </message>
    <message>
        <source>Scanner:</source>
        <translation>スキャナ:</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>Recognise the Pages Again</source>
        <translation>ページの再認識</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>ページ:</translation>
    </message>
    <message>
        <source>Overall:</source>
        <translation>全体:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>準備中...</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>キャンセル中...</translation>
    </message>
    <message>
        <source>Do you want to stop the recognition?</source>
        <translation>認識処理を中止してもよろしいですか？</translation>
    </message>
</context>
<context>
    <name>About</name>
    <message>
        <source>About %1</source>
        <translation>%1 のバージョン情報</translation>
    </message>
    <message>
        <source>Sheet Music Recognition Partivona 2.1</source>
        <translation>楽譜OCR Partivona 2.1</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>The resource file cannot be opened. Please install the program again.</source>
        <translation>リソースファイルを開くことができません。プログラムをもう一度インストールして下さい。</translation>
    </message>
</context>
<context>
    <name>Recognition</name>
    <message>
        <source>Initialising.</source>
        <translation>初期化しています。</translation>
    </message>
    <message>
        <source>Reading the image.</source>
        <translation>イメージを読んでいます。</translation>
    </message>
    <message>
        <source>Measuring the staff-line spacing.</source>
        <translation>五線譜間隔を計算しています。</translation>
    </message>
    <message>
        <source>Looking for possible staves.</source>
        <translation>可能な五線譜たちを探索しています。</translation>
    </message>
    <message>
        <source>Removing what is not a staff.</source>
        <translation>五線譜がないことを削除しています。</translation>
    </message>
    <message>
        <source>Building the staff structure.</source>
        <translation>五線譜構造を構成しています。</translation>
    </message>
    <message>
        <source>Setting the mean spacing between staves.</source>
        <translation>五線譜間の平均間隔を設定しています。</translation>
    </message>
    <message>
        <source>Adding the staff information.</source>
        <translation>五線譜情報を追加しています。</translation>
    </message>
    <message>
        <source>Removing what is not staff lines.</source>
        <translation>五線譜ではないことはとり除いています。</translation>
    </message>
    <message>
        <source>Measuring the slant of the staves.</source>
        <translation>五線譜傾斜角度を計算しています。</translation>
    </message>
    <message>
        <source>Dividing the image into parts.</source>
        <translation>イメージを多くの部分で分割しています。</translation>
    </message>
    <message>
        <source>Looking for bar lines.</source>
        <translation>小節線を探索しています。</translation>
    </message>
    <message>
        <source>Adding the measure information.</source>
        <translation>小節情報を追加しています。</translation>
    </message>
    <message>
        <source>Adding the header information.</source>
        <translation>ヘッダーの情報を追加しています。</translation>
    </message>
    <message>
        <source>Recognising chord symbols.</source>
        <translation>和音記号を認識しています。</translation>
    </message>
    <message>
        <source>Looking for notes.</source>
        <translation>音符を探索しています。</translation>
    </message>
    <message>
        <source>Looking for rests.</source>
        <translation>休止符を探索しています。</translation>
    </message>
    <message>
        <source>Looking for slurs.</source>
        <translation>スラーを探索しています。</translation>
    </message>
    <message>
        <source>Connecting the symbols.</source>
        <translation>記号を連結しています。</translation>
    </message>
    <message>
        <source>Looking for other music symbols.</source>
        <translation>その他の音楽記号を探索しています。</translation>
    </message>
    <message>
        <source>Building the whole score.</source>
        <translation>全体楽譜を作成しています。</translation>
    </message>
    <message>
        <source>Recognition is complete.</source>
        <translation>認識を完了しました。</translation>
    </message>
</context>
</TS>
